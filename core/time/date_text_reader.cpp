// The cursor's steps, the name tables, and civil time to UTC with std::chrono's calendar.
#include "core/time/date_text_reader.hpp"

#include <array>

#include "core/text/ascii_case.hpp"

namespace qn::detail {
std::size_t DateTextReader::skip_blanks() {
    const std::size_t start = pos_;
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    return pos_ - start;
}

// At the end peek gives -1, which equals no unsigned char, so this fails there without moving. The
// cast lets bytes above 0x7F compare equal where char is signed.
bool DateTextReader::take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
}

// Stops after `max` digits even when more follow, leaving the next one for the caller's following
// step to reject. Digits read before a failure stay consumed. Nothing guards the int against
// overflow, so `max` must stay small; the date readers ask for four at most.
std::optional<int> DateTextReader::digits(std::size_t min, std::size_t max) {
    std::size_t count = 0;
    int value = 0;
    while (count < max && peek() >= '0' && peek() <= '9') {
        value = value * 10 + (peek() - '0');
        ++pos_;
        ++count;
    }
    if (count < min) return std::nullopt;
    return value;
}

std::string_view DateTextReader::letters() {
    const std::size_t start = pos_;
    while ((peek() >= 'a' && peek() <= 'z') || (peek() >= 'A' && peek() <= 'Z')) ++pos_;
    return text_.substr(start, pos_ - start);
}

int month_from_name(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // The whole name has to match, so "nov" and "NOV" give 11 while "november" and an empty
        // run of letters give 0.
        if (equals_ignoring_ascii_case(name, kMonths[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

int weekday_from_name(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kDays = {"sun", "mon", "tue", "wed",
                                                              "thu", "fri", "sat"};
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        if (equals_ignoring_ascii_case(name, kDays[i])) return static_cast<int>(i);
    }
    return -1;
}

std::optional<UtcTime> civil_to_utc(int year, int month, int day, int hour, int minute, int second,
                                    std::uint32_t nanos, int offset_seconds) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // Only upper limits are tested for the clock fields, so they must arrive non-negative, as the
    // cursor's digits give them. The calendar check refuses dates such as 30 February.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60 || nanos >= 1'000'000'000) return std::nullopt;
    const sys_seconds local = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
    // Local time runs ahead of UTC by the offset, so it is subtracted: 08:49 at 3600 becomes 07:49
    // UTC.
    return UtcTime{local - seconds{offset_seconds}, nanos};
}

}  // namespace qn::detail
