#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/time/utc_time.hpp"

namespace qn {

// Reads an RFC 3339 date-time and converts it to UTC: "2025-03-01T08:00:00.5+08:00". Also taken: a blank or a
// small "t" between date and time, a small "z", "UTC" in any letter case in place of the offset, blanks
// before the offset, and an offset without its colon. Fraction digits beyond the ninth are dropped. The
// result must lie in the years 1 to 9999. The error is the parser's message: "input contains invalid
// characters", "premature end of input", "trailing input" or "input is out of range".
[[nodiscard]] std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text);

// Writes the instant in UTC as "YYYY-MM-DDTHH:MM:SS[.fff]Z": a fraction only when the nanoseconds are not
// zero, with 3, 6 or 9 digits, the fewest that are exact (".120", ".123456700").
[[nodiscard]] std::string format_rfc3339(const UtcTime& time);

}  // namespace qn
