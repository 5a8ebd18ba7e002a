// The periodic quota sweep over the accounts in recent use.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/time/utc_time.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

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
