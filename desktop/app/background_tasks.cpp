// Both tasks are detached coroutines on the runtime; a failure is passed over and the work goes on.
#include "desktop/app/background_tasks.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/ledger/ledger.hpp"
#include "core/quota/quota_probe.hpp"
#include "desktop/accounts/refresh_account_models.hpp"

namespace qn {

void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts) {
    // Copied out first because the second spawn moves `state` away, and the executor is still
    // needed there.
    auto executor = state->executor;
    asio::co_spawn(executor, refresh_all_models_task(state, std::move(loaded_accounts)), asio::detached);
    asio::co_spawn(executor, quota_refresh_loop(std::move(state)), asio::detached);
}

boost::asio::awaitable<void> refresh_all_models_task(std::shared_ptr<AppState> state,
                                                     std::vector<Account> accounts) {
    // The coroutine owns `accounts`, so each id can be moved out. Awaiting inside the loop keeps
    // one request in flight at a time.
    for (auto& account : accounts) {
        (void)co_await refresh_account_models(state, std::move(account.id));  // a failure keeps the old list
    }
}

std::vector<std::string> accounts_in_recent_use(AppState& state, UtcTime now) {
    // Ledger times are compared in milliseconds: the window of 86'400 s becomes 86'400'000 ms
    // before it is subtracted from `now`.
    const auto cutoff = UtcTime::from_unix_millis(
        now.unix_millis() - std::chrono::duration_cast<std::chrono::milliseconds>(recent_use_window).count());
    std::vector<std::string> ids;
    // Held across the ledger queries too. The ids are returned as copies, so the caller can
    // suspend without holding this lock.
    std::scoped_lock lock(state.accounts_lock);
    for (const auto& account : state.accounts) {
        if (!account.enabled) continue;
        const auto used = ledger_window_usage(state.gateway->ledger(), account.id, cutoff);
        // An empty or failed answer skips the account just as zero requests do.
        if (used && used->requests >= 1) ids.push_back(account.id);
    }
    return ids;
}

asio::awaitable<void> quota_refresh_loop(std::shared_ptr<AppState> state,
                                         std::chrono::steady_clock::duration pause) {
    for (;;) {
        // The list is taken afresh for each sweep, so accounts enabled or used since the last one
        // join in.
        for (auto& id : accounts_in_recent_use(*state, UtcTime::now())) {
            (void)co_await fetch_account_quota(state->gateway, std::move(id));  // the result is cached
        }
        // Created only after the sweep, so a slow sweep delays the next one instead of overlapping
        // it.
        asio::steady_timer timer(state->executor, pause);
        co_await timer.async_wait(asio::use_awaitable);
    }
}

}  // namespace qn
