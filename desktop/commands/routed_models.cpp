#include "desktop/commands/routed_models.hpp"

namespace qn {

CommandResult routed_models_command(AppState& state) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    return std::unexpected(std::string("模型路由视图尚未接入"));
}

}  // namespace qn
