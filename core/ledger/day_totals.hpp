// Each account's usage rows summed per UTC day, kept by triggers in the file itself, so that the counts of a
// long window (a one-time limit runs from the day the account was added) read at most one day of rows.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/sqlite/sqlite_connection.hpp"

namespace qn {

inline constexpr std::int64_t millis_per_day = 86'400'000;

// Makes sure the file has the table `usage_days` and the triggers that keep it equal to the rows of `usage`,
// whoever writes them (this program, a second instance, an older build or the sqlite3 shell). A file without
// them, or with only some, gets them built afresh from its rows, in one transaction.
std::expected<void, std::string> ensure_day_totals(SqliteConnection& connection);

// Where a window that starts at `since_ms` stops reading rows and starts reading day totals: the first
// millisecond of the first whole UTC day at or after it.
struct WindowSplit {
    std::int64_t first_whole_day = 0;  // days since 1970-01-01, rounded towards the past
    std::int64_t rows_until_ms = 0;    // first_whole_day's first millisecond
};
WindowSplit split_window(std::int64_t since_ms);

// Five figures of an account's window in one row: requests (in-flight rows included), prompt plus
// completion tokens, rows in flight, successful answers (2xx) and their tokens; they add the window's rows
// before the split to the day totals from it on. Parameters: ?1 the account, ?2 the window's first
// millisecond, ?3 and ?4 the split's rows_until_ms and first_whole_day.
extern const std::string_view window_counts_sql;

}  // namespace qn
