// The work behind the usage commands: per-account usage, hourly counts and the latest requests.
#pragma once

#include <cstdint>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// Most rows recent_requests ever asks the ledger for.
inline constexpr std::uint32_t max_recent_requests = 500;

// The body of the `usage` command. One AccountUsage per account of the gateway's list.
CommandResult usage_command(AppState& state);

// Usage read from the ledger: the request counts of the last 24 hours, oldest first, and the latest requests
// (at most `limit`, never more than max_recent_requests).
CommandResult hourly_usage(AppState& state);
CommandResult recent_requests(AppState& state, std::uint32_t limit);

}  // namespace qn
