#include "desktop/commands/connect_openrouter.hpp"

#include "core/quota/quota_probe.hpp"
#include "desktop/accounts/create_account.hpp"
#include "desktop/accounts/refresh_account_models.hpp"
#include "desktop/online/openrouter_connect.hpp"

namespace qn {

namespace {

// What follows the creation of the account, as after a pasted key: its model list, then its quota.
asio::awaitable<void> complete_new_account(std::shared_ptr<AppState> state, std::string id) {
    (void)co_await refresh_account_models(state, id);
    (void)co_await fetch_account_quota(state->gateway, std::move(id));
}

}  // namespace

asio::awaitable<CommandResult> connect_openrouter_command(std::shared_ptr<AppState> state) {
    OpenRouterHooks hooks{
        [state](std::string_view provider_id, std::string_view key, const std::optional<std::string>& base_url) {
            return create_account(*state, provider_id, key, base_url);
        },
        [state](std::string id) { return complete_new_account(state, std::move(id)); },
    };
    co_return co_await connect_openrouter(std::move(hooks), *state->opener, state->endpoints);
}

}  // namespace qn
