// When a local limit's current window began and when it next resets: rolling, calendar or one-time windows.
#pragma once

#include <optional>

#include "core/records/limit.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// Where the current window of a limit began: `now` minus the length for a rolling window, the account's
// `added_at` for a one-time window, the latest local reset time at or before `now` (in the window's zone)
// for a calendar window. A calendar reset time that the zone's clock skips starts the window at `now`.
// A rolling start beyond the handled date range is held at the range's end.
UtcTime window_start(const Window& window, UtcTime now, UtcTime added_at);

// When a calendar window restarts next; nothing for rolling and one-time windows, and nothing for a month
// whose next reset falls in a skipped local time.
std::optional<UtcTime> next_reset(const Window& window, UtcTime now, UtcTime added_at);

}  // namespace qn
