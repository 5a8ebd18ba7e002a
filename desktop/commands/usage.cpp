#include "desktop/commands/usage.hpp"

namespace qn {

CommandResult usage_command(AppState& state) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    return std::unexpected(std::string("用量视图尚未接入"));
}

}  // namespace qn
