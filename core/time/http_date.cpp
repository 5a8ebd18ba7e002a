// The three date forms servers write in headers, each read whole, a day name checked against its date.
#include "core/time/http_date.hpp"

#include <array>
#include <chrono>

#include "core/text/ascii_case.hpp"
#include "core/time/date_text_reader.hpp"

namespace qn {
namespace {

using detail::DateTextReader;

// Goes by the digits written, not by the value: "94" gives 1994, "0094" stays year 94, and three
// digits count from 1900, so "104" gives 2004.
int full_year(int year, std::size_t digit_count) {
    if (digit_count == 2) return year < 50 ? 2000 + year : 1900 + year;
    if (digit_count == 3) return 1900 + year;
    return year;
}

// A negative `weekday` means the text named no day, which fits every date. Rounding down with
// floor keeps instants before 1970 on their own day, where truncation would move them to the next
// one.
bool weekday_matches(const UtcTime& t, int weekday) {
    if (weekday < 0) return true;
    const std::chrono::weekday wd{std::chrono::floor<std::chrono::days>(t.seconds)};
    return static_cast<int>(wd.c_encoding()) == weekday;
}

// The zone of an RFC 2822 date in seconds east of UTC.
std::optional<int> read_zone(DateTextReader& in) {
    // Without a sign neither take moves the cursor, so the letters of a zone name can still be
    // read from the same place.
    const int sign = in.take('+') ? 1 : (in.take('-') ? -1 : 0);
    if (sign != 0) {
        const auto hh = in.digits(2, 2);
        const auto mm = in.digits(2, 2);
        if (!hh || !mm || *mm > 59) return std::nullopt;
        // The sign covers hours and minutes together: -0530 gives -(18000 + 1800) = -19800.
        return sign * (*hh * 3600 + *mm * 60);
    }
    const std::string_view name = in.letters();
    const std::string lower = ascii_lowercase(name);
    static constexpr std::array<std::pair<std::string_view, int>, 11> kZones = {{
        {"ut", 0},
        {"utc", 0},
        {"gmt", 0},
        {"est", -5},
        {"edt", -4},
        {"cst", -6},
        {"cdt", -5},
        {"mst", -7},
        {"mdt", -6},
        {"pst", -8},
        {"pdt", -7},
    }};
    for (const auto& [zone, hours] : kZones) {
        if (lower == zone) return hours * 3600;
    }
    // Military zones carry no reliable meaning and count as UTC.
    if (lower.size() == 1 && lower != "j") return 0;
    return std::nullopt;
}

// Returns the hour and hands back minute and second through the references, which hold a full
// result only when an hour is returned. Only the digit counts and colons are checked here; 25:99
// passes and is refused later by civil_to_utc.
std::optional<int> read_time(DateTextReader& in, bool seconds_required, int& minute, int& second) {
    const auto hour = in.digits(2, 2);
    if (!hour || !in.take(':')) return std::nullopt;
    const auto mm = in.digits(2, 2);
    if (!mm) return std::nullopt;
    minute = *mm;
    second = 0;
    if (in.take(':')) {
        const auto ss = in.digits(2, 2);
        if (!ss) return std::nullopt;
        second = *ss;
    } else if (seconds_required) {
        return std::nullopt;
    }
    return hour;
}

// "[Sun,] 6 Nov 1994 08:49[:37] GMT"
std::optional<UtcTime> read_rfc2822(std::string_view text) {
    DateTextReader in(text);
    in.skip_blanks();
    // Stays -1 when the text starts with the day number, and weekday_matches then skips the
    // comparison.
    int weekday = -1;
    if ((in.peek() >= 'A' && in.peek() <= 'Z') || (in.peek() >= 'a' && in.peek() <= 'z')) {
        weekday = detail::weekday_from_name(in.letters());
        in.skip_blanks();
        if (weekday < 0 || !in.take(',')) return std::nullopt;
        in.skip_blanks();
    }
    const auto day = in.digits(1, 2);
    // The count of skipped blanks doubles as a check that at least one separates the fields;
    // "6Nov" fails here.
    if (!day || in.skip_blanks() == 0) return std::nullopt;
    const int month = detail::month_from_name(in.letters());
    if (month == 0 || in.skip_blanks() == 0) return std::nullopt;
    // Kept so that the number of year digits can be worked out after the read, since the value
    // alone cannot tell "94" from "0094".
    const std::size_t year_start = in.position();
    const auto year = in.digits(2, 4);
    if (!year) return std::nullopt;
    const std::size_t year_digits = in.position() - year_start;
    if (in.skip_blanks() == 0) return std::nullopt;
    int minute = 0;
    int second = 0;
    const auto hour = read_time(in, false, minute, second);
    if (!hour || in.skip_blanks() == 0) return std::nullopt;
    const auto zone = read_zone(in);
    in.skip_blanks();
    // A zone is required, because an empty name matches nothing in read_zone. Blanks may follow
    // it, but any other leftover refuses the whole text.
    if (!zone || !in.at_end()) return std::nullopt;
    const int full = full_year(*year, year_digits);
    const auto t = detail::civil_to_utc(full, month, *day, *hour, minute, second, 0, *zone);
    // The day name belongs to the date as written, in the date's own zone: not to the date in UTC.
    const auto written_day = detail::civil_to_utc(full, month, *day, 0, 0, 0, 0, 0);
    // In "Mon, 7 Nov 1994 00:30:00 +0100" the instant is Sunday 23:30 UTC, yet the date as written
    // is a Monday, so the comparison uses midnight of the written date with no offset.
    if (!t || !written_day || !weekday_matches(*written_day, weekday)) return std::nullopt;
    return t;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<UtcTime> read_rfc850(std::string_view text) {
    DateTextReader in(text);
    const std::string_view day_name = in.letters();
    // No full English day name is shorter than six letters, so "Sun," is turned away here, and the
    // first three letters taken next are sure to exist.
    if (day_name.size() < 6 || !in.take(',') || !in.take(' ')) return std::nullopt;
    const int weekday = detail::weekday_from_name(day_name.substr(0, 3));
    static constexpr std::array<std::string_view, 7> kFull = {"sunday",   "monday", "tuesday", "wednesday",
                                                              "thursday", "friday", "saturday"};
    if (weekday < 0) return std::nullopt;
    // The first three letters pick the one full name that the whole word must equal: "Sundae"
    // finds Sunday by its start and fails here.
    if (ascii_lowercase(day_name) != kFull[static_cast<std::size_t>(weekday)]) return std::nullopt;
    const auto day = in.digits(2, 2);
    if (!day || !in.take('-')) return std::nullopt;
    const int month = detail::month_from_name(in.letters());
    if (month == 0 || !in.take('-')) return std::nullopt;
    const auto year = in.digits(2, 2);
    if (!year || !in.take(' ')) return std::nullopt;
    int minute = 0;
    int second = 0;
    const auto hour = read_time(in, true, minute, second);
    // This form is strict: single spaces, GMT in capitals only, and nothing after it, not even a
    // blank.
    if (!hour || !in.take(' ') || in.letters() != "GMT" || !in.at_end()) return std::nullopt;
    const auto t = detail::civil_to_utc(full_year(*year, 2), month, *day, *hour, minute, second, 0, 0);
    if (!t || !weekday_matches(*t, weekday)) return std::nullopt;
    return t;
}

// "Sun Nov  6 08:49:37 1994"
std::optional<UtcTime> read_asctime(std::string_view text) {
    DateTextReader in(text);
    const int weekday = detail::weekday_from_name(in.letters());
    if (weekday < 0 || !in.take(' ')) return std::nullopt;
    const int month = detail::month_from_name(in.letters());
    if (month == 0 || !in.take(' ')) return std::nullopt;
    // A one-digit day is padded with a second space, as in "Nov  6". The result is ignored because
    // a two-digit day has no padding.
    in.take(' ');
    const auto day = in.digits(1, 2);
    if (!day || !in.take(' ')) return std::nullopt;
    int minute = 0;
    int second = 0;
    const auto hour = read_time(in, true, minute, second);
    if (!hour || !in.take(' ')) return std::nullopt;
    const auto year = in.digits(4, 4);
    if (!year || !in.at_end()) return std::nullopt;
    // The form names no zone, so the offset of 0 reads it as UTC.
    const auto t = detail::civil_to_utc(*year, month, *day, *hour, minute, second, 0, 0);
    if (!t || !weekday_matches(*t, weekday)) return std::nullopt;
    return t;
}

}  // namespace

// Each reader starts a fresh cursor, so a failed attempt leaves nothing behind for the next. The
// first accepts only abbreviated day names followed by a comma, so "Sunday, ..." falls through to
// the second form and "Sun Nov ..." to the third.
std::optional<UtcTime> read_http_date(std::string_view text) {
    if (auto t = read_rfc2822(text)) return t;
    if (auto t = read_rfc850(text)) return t;
    return read_asctime(text);
}

}  // namespace qn
