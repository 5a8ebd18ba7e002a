// The program's background work: the accounts' model lists refreshed at start, and the periodic quota sweep.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/account.hpp"
#include "core/time/utc_time.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Launches the program's detached background work over the state: the model-list refresh of the accounts
// loaded at start-up and the periodic quota sweep.
void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts);

// Refreshes the model list of every account of `accounts` (the list as start-up loaded it, enabled or not),
// in order, one request at a time; every failure, a removed account's included, is passed over.
boost::asio::awaitable<void> refresh_all_models_task(std::shared_ptr<AppState> state,
                                                     std::vector<Account> accounts);

// Pause between the end of one quota sweep and the start of the next.
inline constexpr std::chrono::seconds quota_sweep_pause{600};
// An account with a ledger row this recent counts as in use.
inline constexpr std::chrono::seconds recent_use_window{86'400};

// The enabled accounts, in list order, with at least one ledger row (finished or still running) at or
// after now − recent_use_window. An account the ledger cannot answer for is left out.
std::vector<std::string> accounts_in_recent_use(AppState& state, UtcTime now);

// Probes the provider quota of every account in recent use, one after the other, at once and then again
// `pause` after each sweep has ended. Runs until the runtime stops; every failure is left to the probe's
// cached result.
asio::awaitable<void> quota_refresh_loop(std::shared_ptr<AppState> state,
                                         std::chrono::steady_clock::duration pause = quota_sweep_pause);

}  // namespace qn
