/*
 * Replies with the gateway's per-account usage, written as JSON text and parsed back.
 */
#include "desktop/commands/usage.hpp"

#include "core/gateway/account_usage.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

CommandResult usage_command(AppState& state) {
    return reply_from_text(account_usage_json(usage(*state.gateway)));
}

}  // namespace qn
