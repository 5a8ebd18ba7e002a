// Reading and writing RFC 3339 date-times, the form times take in the program's JSON records.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/time/utc_time.hpp"

namespace qn {

// What a reader takes beyond the plain RFC 3339 form.
struct Rfc3339Options {
    // "UTC" in any letter case in place of the offset, blanks before the offset, an offset without its colon.
    bool loose_offsets = true;
    // A second of 60 (a leap second) read as the first instant of the next minute; else out of range.
    bool leap_second_next_minute = false;
    // The result, in UTC, must lie in the years 1 to 9999.
    bool years_1_to_9999 = true;
};

// Reads an RFC 3339 date-time and converts it to UTC: "2025-03-01T08:00:00.5+08:00". Also taken (with the
// default options): a blank or a small "t" between date and time, a small "z", "UTC" in any letter case in
// place of the offset, blanks before the offset, and an offset without its colon. Fraction digits beyond the
// ninth are dropped. The result must lie in the years 1 to 9999. The error is the parser's message: "input
// contains invalid characters", "premature end of input", "trailing input" or "input is out of range".
// `options` narrow or widen this form.
[[nodiscard]] std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text,
                                                                const Rfc3339Options& options = {});

// Reads an RFC 3339 date-time ("2025-03-01T08:00:00.5+08:00"; the separator may also be "t" or a blank, the
// zone "Z" or "z") as a UTC instant. Nothing when the text is anything else, with nothing before or after it.
[[nodiscard]] std::optional<UtcTime> read_rfc3339_instant(std::string_view text);

// Writes the instant in UTC as "YYYY-MM-DDTHH:MM:SS[.fff]Z": a fraction only when the nanoseconds are not
// zero, with 3, 6 or 9 digits, the fewest that are exact (".120", ".123456700").
[[nodiscard]] std::string format_rfc3339(const UtcTime& time);

}  // namespace qn
