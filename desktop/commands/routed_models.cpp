/*
 * Turns the gateway's routed models into a reply by writing them as JSON text and parsing it.
 */
#include "desktop/commands/routed_models.hpp"

#include "core/gateway/model_list.hpp"
#include "core/gateway/routed_models.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

CommandResult routed_models_command(AppState& state) {
    return reply_from_text(model_accounts_json(routed_models(*state.gateway)));
}

}  // namespace qn
