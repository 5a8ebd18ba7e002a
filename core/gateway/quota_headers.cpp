// The many forms a reset comes in: seconds, Unix times, durations such as 1h30m, HTTP and RFC 3339 dates.
#include "core/gateway/quota_headers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text/ascii_case.hpp"
#include "core/text/float_text.hpp"
#include "core/text/trim.hpp"
#include "core/time/http_date.hpp"
#include "core/time/rfc3339.hpp"

namespace qn {
namespace {

// The longest wait parse_quota_headers reports, whatever the reset header says.
constexpr double kDaySeconds = 86'400;

// Accepts only the characters HTTP allows in a field name. A configured name that fails simply
// finds no header.
bool is_token(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Visible ASCII, spaces and tabs pass, and so does an empty value.
bool is_usable_value(std::string_view value) {
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return false;
    }
    return true;
}

// The first header of that name decides: if its value is unusable the answer is nothing, even when
// a later duplicate would be readable. The returned view points into `headers`.
std::optional<std::string_view> header_value(std::span<const std::pair<std::string, std::string>> headers,
                                             std::string_view name) {
    if (!is_token(name)) return std::nullopt;
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_ascii_case(key, name)) {
            if (!is_usable_value(value)) return std::nullopt;
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

// "6m0s", "1h30m", "20ms", "1.5s": groups of a decimal number and a unit, nothing else.
std::optional<double> parse_duration(std::string_view s) {
    // Without this check an empty text would skip the loop and read as a duration of zero.
    if (s.empty()) return std::nullopt;
    double total = 0;
    while (!s.empty()) {
        std::size_t n = 0;
        while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
        const auto number = parse_float_text(s.substr(0, n));
        if (!number) return std::nullopt;
        s.remove_prefix(n);
        double unit = 0;
        // "ms" must be tried before "m", or "20ms" would be taken as 20 minutes followed by a
        // stray "s".
        if (s.starts_with("ms")) {
            unit = 0.001;
            s.remove_prefix(2);
        } else if (s.starts_with("h")) {
            unit = 3600;
            s.remove_prefix(1);
        } else if (s.starts_with("m")) {
            unit = 60;
            s.remove_prefix(1);
        } else if (s.starts_with("s")) {
            unit = 1;
            s.remove_prefix(1);
        } else {
            return std::nullopt;
        }
        // Groups add up: "1h30m" gives 3600 + 1800 = 5400 seconds.
        total += *number * unit;
    }
    return total;
}

// Seconds from now until the reset a header value announces, by the first reading that accepts it.
std::optional<double> seconds_until_reset(std::string_view value, double now_seconds) {
    // A time already past gives a negative result, which the caller raises to one second. With now
    // at 1700000000, "1700000030" gives 30, and so does a plain "30".
    if (const auto t = parse_float_text(value)) {
        if (*t > 1e12) return *t / 1000 - now_seconds;  // a Unix time in milliseconds
        if (*t > 1e9) return *t - now_seconds;          // a Unix time in seconds
        return *t;                                      // a delay
    }
    // A date such as "2030-01-01T00:00:00Z" fails here at the first "-", which is no unit, and
    // goes on to the date readers.
    if (const auto d = parse_duration(value)) return d;
    auto instant = read_http_date(value);
    if (!instant) instant = read_rfc3339_instant(value);
    if (instant) return static_cast<double>(instant->unix_millis()) / 1000 - now_seconds;
    return std::nullopt;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

// One optional sign, then ASCII digits only; nothing when the number does not fit.
std::optional<std::int64_t> parse_int64(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars accepts a leading minus but not a plus, so the minus is kept and the plus
    // dropped.
    const std::string_view text = s.front() == '-' ? s : digits;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Expects a non-negative `ms`. At most one second is then carried: 0.7 s plus 1500 ms gives
// 1,200,000,000 ns, which becomes 2.2 s.
UtcTime add_millis(UtcTime t, std::int64_t ms) {
    std::int64_t nanos = static_cast<std::int64_t>(t.nanos) + (ms % 1000) * 1'000'000;
    std::chrono::sys_seconds seconds = t.seconds + std::chrono::seconds{ms / 1000};
    if (nanos >= 1'000'000'000) {
        nanos -= 1'000'000'000;
        seconds += std::chrono::seconds{1};
    }
    return {seconds, static_cast<std::uint32_t>(nanos)};
}

}  // namespace

// Reads a number of seconds first, then an HTTP date, and keeps the result within 1 to 3600: "0"
// and past dates give 1, "7200" gives 3600. Text that is neither gives nothing.
std::optional<std::int64_t> parse_retry_after(std::string_view value, UtcTime now) {
    const std::string_view v = trim_unicode_space(value);
    std::optional<std::int64_t> seconds = parse_int64(v);
    if (!seconds) {
        const auto date = read_http_date(v);
        if (!date) return std::nullopt;
        // Whole seconds until the date, the fraction cut off toward zero.
        std::int64_t diff = (date->seconds - now.seconds).count();
        // From 10.5 s to a date at 20 s the whole-second difference is 10, but only 9.5 s remain,
        // hence 9. A negative difference is already cut toward zero.
        if (diff > 0 && now.nanos > 0) --diff;
        seconds = diff;
    }
    return std::clamp<std::int64_t>(*seconds, 1, 3600);
}

// Considers only configured names containing "remaining" whose value is zero or less, and reports
// the exhausted limit that ends last, with its lowercased header name.
std::optional<QuotaHeaderBlock> parse_quota_headers(
    std::span<const std::pair<std::string, std::string>> headers,
    std::span<const std::string> configured_names, UtcTime now) {
    const double now_seconds = static_cast<double>(now.unix_millis()) / 1000;
    std::optional<QuotaHeaderBlock> kept;
    for (const auto& configured : configured_names) {
        const std::string name = ascii_lowercase(trim_unicode_space(configured));
        if (name.find("remaining") == std::string::npos) continue;
        const auto remaining_text = header_value(headers, name);
        if (!remaining_text) continue;
        const auto remaining = parse_float_text(trim_unicode_space(*remaining_text));
        // Written as a negated comparison so that NaN, which compares false, is skipped too.
        if (!remaining || !(*remaining <= 0)) continue;

        std::optional<double> secs;
        // The reset header is first sought under the matching name, x-ratelimit-remaining-tokens
        // giving x-ratelimit-reset-tokens, then under the general one. An absent or unreadable
        // value moves on to the next.
        for (const std::string& reset_name :
             {replace_all(name, "remaining", "reset"), std::string("x-ratelimit-reset")}) {
            const auto reset_text = header_value(headers, reset_name);
            if (!reset_text) continue;
            secs = seconds_until_reset(trim_unicode_space(*reset_text), now_seconds);
            if (secs) break;
        }
        // With no readable reset, the name suggests the window: an hour when it mentions a day or
        // hour, otherwise a minute.
        if (!secs) {
            const bool long_window =
                name.find("day") != std::string::npos || name.find("hour") != std::string::npos;
            secs = long_window ? 3600 : 60;
        }
        // The negated test turns NaN, as well as small and negative waits, into 1. The bounds also
        // keep the conversion to whole milliseconds in range, at most 86,400,000.
        const double bounded = !(*secs >= 1) ? 1 : std::min(*secs, kDaySeconds);
        const UtcTime ends_at = add_millis(now, static_cast<std::int64_t>(std::floor(bounded * 1000)));
        // The latest end wins because requests stay blocked until every exhausted limit has reset.
        // On a tie the name configured earlier is kept.
        if (!kept || ends_at > kept->ends_at) kept = QuotaHeaderBlock{ends_at, name};
    }
    return kept;
}

}  // namespace qn
