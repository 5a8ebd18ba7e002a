/*
 * Creates the account first, then fetches its model list and quota, and replies with the account
 * as the shared list holds it afterwards.
 */
#include "desktop/commands/add_account.hpp"

#include <algorithm>
#include <mutex>

#include "core/quota/quota_probe.hpp"
#include "desktop/accounts/create_account.hpp"
#include "desktop/accounts/refresh_account_models.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

asio::awaitable<CommandResult> add_account_command(std::shared_ptr<AppState> state, std::string provider_id, std::string key, std::optional<std::string> base_url) {
    auto created = create_account(*state, provider_id, key, base_url);
    if (!created) co_return std::unexpected(std::move(created.error()));
    // A key the provider rejects still leaves the account: it is replied with an empty model list.
    (void)co_await refresh_account_models(state, created->id);
    (void)co_await fetch_account_quota(state->gateway, created->id);
    Account reply = std::move(*created);
    {
        // Taken only after both awaits, so the mutex is not held while the coroutine is suspended.
        std::scoped_lock lock(state->accounts_lock);
        const auto found = std::ranges::find(state->accounts, reply.id, &Account::id);
        // An account removed during the fetches is replied as it was created.
        if (found != state->accounts.end()) reply = *found;
    }
    co_return account_reply(reply);
}

}  // namespace qn
