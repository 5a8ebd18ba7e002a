// What the date readers share: a cursor over the text, English month and day names, civil time to UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/time/utc_time.hpp"

namespace qn::detail {

// A cursor over date-time text, shared by the date readers.
class DateTextReader {
public:
    explicit DateTextReader(std::string_view text) : text_(text) {}

    [[nodiscard]] std::size_t position() const { return pos_; }
    [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
    [[nodiscard]] int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }
    // Skips blanks and tabs; returns how many were skipped.
    std::size_t skip_blanks();
    bool take(char c);
    // Takes `min` to `max` ASCII digits as a number.
    std::optional<int> digits(std::size_t min, std::size_t max);
    // Takes a run of ASCII letters.
    std::string_view letters();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// 1 to 12 for the English month abbreviations (any letter case), 0 otherwise.
int month_from_name(std::string_view name);
// 0 (Sunday) to 6 for the English day abbreviations (any letter case), -1 otherwise.
int weekday_from_name(std::string_view name);

// The instant of a civil date and time at a UTC offset in seconds; nothing when the date or time is invalid.
// A second of 60 (a leap second) is read as the first instant of the next minute.
std::optional<UtcTime> civil_to_utc(int year, int month, int day, int hour, int minute, int second,
                                    std::uint32_t nanos, int offset_seconds);

}  // namespace qn::detail
