#include "desktop/commands/usage.hpp"

#include "core/gateway/account_usage.hpp"

namespace qn {

CommandResult usage_command(AppState& state) {
    return nlohmann::json::parse(account_usage_json(usage(*state.gateway)));
}

}  // namespace qn
