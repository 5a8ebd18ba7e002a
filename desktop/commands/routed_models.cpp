#include "desktop/commands/routed_models.hpp"

#include "core/gateway/model_list.hpp"
#include "core/gateway/routed_models.hpp"

namespace qn {

CommandResult routed_models_command(AppState& state) {
    return nlohmann::json::parse(model_accounts_json(routed_models(*state.gateway)));
}

}  // namespace qn
