// A hand-written scanner with the parser's four error texts, and fixed-width digits for writing.
#include "core/time/rfc3339.hpp"

#include <array>
#include <cstdint>

#include "core/text/ascii_case.hpp"

namespace qn {
namespace {

// The error texts are views of string literals, so the scanner can pass them up without
// allocating; parse_rfc3339 copies one into a string for its caller.
constexpr std::string_view invalid = "input contains invalid characters";
constexpr std::string_view too_short = "premature end of input";
constexpr std::string_view too_long = "trailing input";
constexpr std::string_view out_of_range = "input is out of range";

// A cursor over the text that does not allocate. peek, advance and skip do not check for the end,
// so a caller must first test at_end or the size of rest; digits and literal make that test
// themselves.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
    [[nodiscard]] char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }
    [[nodiscard]] std::string_view rest() const { return text_.substr(pos_); }
    void skip(std::size_t n) { pos_ += n; }

    // Exactly `count` decimal digits.
    std::expected<int, std::string_view> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            // The end is tested before the character, so the two failures stay apart: a year of
            // "20" reports a premature end, "20x4" an invalid character.
            if (at_end()) {
                return std::unexpected(too_short);
            }
            const char c = peek();
            if (c < '0' || c > '9') {
                return std::unexpected(invalid);
            }
            value = value * 10 + (c - '0');
            advance();
        }
        return value;
    }

    // Moves past the character only when it matches; on failure the cursor stays where it was.
    std::expected<void, std::string_view> literal(char expected) {
        if (at_end()) {
            return std::unexpected(too_short);
        }
        if (peek() != expected) {
            return std::unexpected(invalid);
        }
        advance();
        return {};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads strictly from left to right, and the first failure decides the error text. The ranges of
// date and time are checked only once the whole text has been read, so "2024-13-01T00:00:00"
// reports a premature end for its lacking offset, not a month out of range.
std::expected<UtcTime, std::string_view> parse(std::string_view text, const Rfc3339Options& options) {
    Scanner s(text);
    auto year = s.digits(4);
    if (!year) return std::unexpected(year.error());
    if (auto r = s.literal('-'); !r) return std::unexpected(r.error());
    auto month = s.digits(2);
    if (!month) return std::unexpected(month.error());
    if (auto r = s.literal('-'); !r) return std::unexpected(r.error());
    auto day = s.digits(2);
    if (!day) return std::unexpected(day.error());

    if (s.at_end()) return std::unexpected(too_short);
    if (s.peek() != 'T' && s.peek() != 't' && s.peek() != ' ') return std::unexpected(invalid);
    s.advance();

    auto hour = s.digits(2);
    if (!hour) return std::unexpected(hour.error());
    if (auto r = s.literal(':'); !r) return std::unexpected(r.error());
    auto minute = s.digits(2);
    if (!minute) return std::unexpected(minute.error());
    if (auto r = s.literal(':'); !r) return std::unexpected(r.error());
    auto second = s.digits(2);
    if (!second) return std::unexpected(second.error());

    std::uint32_t nanos = 0;
    if (!s.at_end() && s.peek() == '.') {
        s.advance();
        int count = 0;
        while (!s.at_end() && s.peek() >= '0' && s.peek() <= '9') {
            // Digits after the ninth are read but dropped, so a longer fraction is cut, not
            // rounded, and the value stays below 1,000,000,000, which fits 32 bits.
            if (count < 9) {
                nanos = nanos * 10 + static_cast<std::uint32_t>(s.peek() - '0');
            }
            ++count;
            s.advance();
        }
        // A point must be followed by at least one digit. "12:00:00." ends too early, while
        // "12:00:00.Z" has an invalid character.
        if (count == 0) return std::unexpected(s.at_end() ? too_short : invalid);
        // Scales a short fraction to nanoseconds: .25 is 25 after two digits, and seven more
        // rounds make it 250,000,000.
        for (int i = count; i < 9; ++i) {
            nanos *= 10;
        }
    }

    // In strict reading a blank here is left in place and ends as an invalid character in the
    // offset checks below.
    while (options.loose_offsets && !s.at_end() && (s.peek() == ' ' || s.peek() == '\t')) {
        s.advance();
    }
    if (s.at_end()) return std::unexpected(too_short);
    int offset_seconds = 0;
    if (s.peek() == 'Z' || s.peek() == 'z') {
        s.advance();
    } else if (options.loose_offsets && s.rest().size() >= 3 &&
               equals_ignoring_ascii_case(s.rest().substr(0, 3), "UTC")) {
        s.skip(3);
    } else if (s.peek() == '+' || s.peek() == '-') {
        const int sign = s.peek() == '-' ? -1 : 1;
        s.advance();
        auto oh = s.digits(2);
        if (!oh) return std::unexpected(oh.error());
        if (options.loose_offsets) {
            // The colon is optional in loose reading, so +0530 and +05:30 both give 19800 seconds.
            if (!s.at_end() && s.peek() == ':') s.advance();
        } else if (auto r = s.literal(':'); !r) {
            return std::unexpected(r.error());
        }
        auto om = s.digits(2);
        if (!om) return std::unexpected(om.error());
        // Checked before trailing input, so "+24:00x" is reported as out of range.
        if (*oh > 23 || *om > 59) return std::unexpected(out_of_range);
        offset_seconds = sign * (*oh * 3600 + *om * 60);
    } else {
        return std::unexpected(invalid);
    }
    if (!s.at_end()) return std::unexpected(too_long);

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // The option only raises the limit, and it does so at any minute: 08:00:60 is then read as
    // 08:01:00.
    const int last_second = options.leap_second_next_minute ? 60 : 59;
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > last_second) {
        return std::unexpected(out_of_range);
    }
    // A leap second's 60 simply counts on into the next minute.
    const sys_seconds local = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
    const sys_seconds utc = local - seconds{offset_seconds};
    // The year is taken after the offset has been applied, because the offset can move it:
    // 0001-01-01T00:00:00+01:00 falls in year 0 in UTC and is refused when years are limited.
    const auto utc_year = year_month_day{floor<days>(utc)}.year();
    if (options.years_1_to_9999 && (utc_year < std::chrono::year{1} || utc_year > std::chrono::year{9999})) {
        return std::unexpected(out_of_range);
    }
    return UtcTime{utc, nanos};
}

// Fills the buffer from the right, which gives leading zeros without a special case: 7 at width 2
// becomes "07". The value must not be negative, `width` must not exceed the buffer's 16, and
// digits beyond `width` are lost from the front.
void append_digits(std::string& out, long long value, int width) {
    std::array<char, 16> buffer{};
    for (int i = width - 1; i >= 0; --i) {
        buffer[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer.data(), static_cast<std::size_t>(width));
}

}  // namespace

std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text, const Rfc3339Options& options) {
    auto result = parse(text, options);
    if (!result) {
        return std::unexpected(std::string(result.error()));
    }
    return *result;
}

std::string format_rfc3339(const UtcTime& time) {
    using namespace std::chrono;
    // Rounding down keeps the time of day non-negative before 1970: one second before the epoch
    // becomes 1969-12-31 and 23:59:59, where truncation would leave a clock of minus one second.
    const sys_days day = floor<days>(time.seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{time.seconds - day};
    std::string out;
    // The longest text for a four-digit year, with nine decimals and the Z, takes 30 characters.
    out.reserve(30);
    append_digits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    append_digits(out, clock.hours().count(), 2);
    out.push_back(':');
    append_digits(out, clock.minutes().count(), 2);
    out.push_back(':');
    append_digits(out, clock.seconds().count(), 2);
    if (time.nanos != 0) {
        out.push_back('.');
        // Picks the shortest of three, six or nine decimals that loses nothing: 250,000,000 is
        // written .250, 250,000 as .000250 and 1,500 as .000001500.
        if (time.nanos % 1'000'000 == 0) {
            append_digits(out, time.nanos / 1'000'000, 3);
        } else if (time.nanos % 1'000 == 0) {
            append_digits(out, time.nanos / 1'000, 6);
        } else {
            append_digits(out, time.nanos, 9);
        }
    }
    out.push_back('Z');
    return out;
}

// Drops the error text, so a caller learns only whether there is an instant. With these options
// 2016-12-31T23:59:60Z is read as 2017-01-01T00:00:00Z.
std::optional<UtcTime> read_rfc3339_instant(std::string_view text) {
    // Providers write the plain form; a leap second some of them report counts on into the next minute.
    constexpr Rfc3339Options plain{
        .loose_offsets = false, .leap_second_next_minute = true, .years_1_to_9999 = false};
    auto instant = parse_rfc3339(text, plain);
    return instant ? std::optional(*instant) : std::nullopt;
}

}  // namespace qn
