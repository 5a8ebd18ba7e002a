// Each quota's unit, period and reset text become a window and a cap at the margin; the smallest amount wins.
#include "core/limits/quota_limits.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/limits/margin.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/trim.hpp"

namespace qn {
namespace {

// Fills in twice: for a reset text that names a time but no zone, and for a quota whose reset text
// is missing or unreadable.
constexpr std::string_view default_zone = "UTC";
constexpr std::string_view small_amount_suffix = "（数量太小，按全额限量）";

// The defaults together mean 00:00 UTC, the reset a calendar window gets when the quota gives no
// readable one.
struct ResetTime {
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::string tz{default_zone};
};

bool is_rolling_word(std::string_view s) {
    return equals_ignoring_ascii_case(s, "rolling");
}

// An optional "+" and one or more ASCII digits, at most 2^32 - 1.
std::optional<std::uint32_t> read_u32(std::string_view s) {
    // from_chars accepts no plus sign, so one is taken off first; a second one fails the digit
    // check below.
    if (s.starts_with('+')) s.remove_prefix(1);
    // The empty test is needed because all_of holds for an empty text, so "" or a lone "+" would
    // otherwise pass.
    if (s.empty() || !std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The digits may still be too large: "4294967296" is one past the range and gives nothing
    // instead of a wrapped value.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// "HH:MM" and an optional zone name after the first blank ("08:30 Asia/Shanghai"); nothing when unreadable.
std::optional<ResetTime> read_reset_time(const std::optional<std::string>& reset) {
    if (!reset) return std::nullopt;
    const std::string_view text = trim_unicode_space(*reset);
    if (is_rolling_word(text)) return std::nullopt;
    std::string_view time = text;
    std::string_view zone = default_zone;
    // The text is already trimmed, so something other than a blank follows this one and the zone
    // is not empty.
    if (const auto blank = text.find(' '); blank != std::string_view::npos) {
        time = text.substr(0, blank);
        zone = trim_unicode_space(text.substr(blank + 1));
    }
    const auto colon = time.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto hour = read_u32(time.substr(0, colon));
    const auto minute = read_u32(time.substr(colon + 1));
    // Both parts must be whole numbers: "8:05" gives 8 and 5, while "08:30:00" leaves "30:00" as
    // the minute and is unreadable.
    if (!hour || !minute) return std::nullopt;
    return ResetTime{*hour, *minute, std::string(zone)};
}

// Input and output tokens count in the same unit, so two such quotas with equal windows compete in
// limits_from_quotas and one of them stays.
std::optional<Unit> unit_of(std::string_view unit) {
    if (unit == "requests") return Unit::requests;
    if (unit == "tokens" || unit == "input_tokens" || unit == "output_tokens") return Unit::tokens;
    return std::nullopt;
}

Window rolling(std::int64_t seconds) {
    return Window{Window::Rolling{seconds}};
}

// The length in seconds matters only for a rolling window; a calendar window is described by its
// period and reset time.
Window calendar_or_rolling(Period period, std::int64_t rolling_seconds, bool is_rolling, const Quota& quota) {
    if (is_rolling) return rolling(rolling_seconds);
    // An unreadable reset does not drop the quota; it falls back to the defaults of ResetTime.
    const ResetTime at = read_reset_time(quota.reset).value_or(ResetTime{});
    return Window{Window::Calendar{period, at.hour, at.minute, at.tz}};
}

// Names are matched exactly, case included. The reset text chooses between rolling and calendar
// only for day, week and month; the other periods ignore it.
std::optional<Window> window_of(const Quota& quota) {
    const bool is_rolling = quota.reset && is_rolling_word(*quota.reset);
    const std::string_view period = quota.period;
    if (period == "day") return calendar_or_rolling(Period::day, 86'400, is_rolling, quota);
    if (period == "week") return calendar_or_rolling(Period::week, 604'800, is_rolling, quota);
    // A rolling month is 30 days: 30 × 86,400 = 2,592,000 seconds.
    if (period == "month") return calendar_or_rolling(Period::month, 2'592'000, is_rolling, quota);
    if (period == "hour") return rolling(3'600);
    if (period == "minute") return rolling(60);
    if (period == "second") return rolling(1);
    if (period == "one-time") return Window{Window::OneTime{}};
    return std::nullopt;
}

// The shortest text that reads back to the same number, in plain notation: "1000", "0.5", "1000000".
std::string amount_text(double amount) {
    // A double's plain form has at most 309 integer digits or about 770 fraction digits.
    std::array<char, 1100> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string();
}

std::optional<Limit> limit_of(const Quota& quota, double margin) {
    const auto unit = unit_of(quota.unit);
    if (!unit) return std::nullopt;
    auto window = window_of(quota);
    if (!window) return std::nullopt;
    // Written as a negated comparison so that not-a-number is turned away along with zero and
    // negative amounts.
    if (!quota.amount || !(*quota.amount > 0)) return std::nullopt;
    const double amount = *quota.amount;
    // Rounding down keeps the cap within the share: 15 at margin 0.5 gives 7. An amount of 1 at
    // 0.5 would round to 0 and block every use, so it is raised to 1.
    const double cap = std::max(1.0, std::floor(amount * margin));
    std::string label = amount_text(amount) + " " + quota.unit + " / " + quota.period;
    // The raised cap can reach the whole amount, as with 1 at margin 0.5, and the label then says
    // that no margin is kept. At the full margin nothing was to be kept back, so the note is left
    // out.
    if (margin < highest_margin && cap >= amount) label += small_amount_suffix;
    return Limit{*unit, cap, amount, std::move(*window), std::move(label)};
}

// Amounts and caps are compared exactly, without a tolerance, so even a tiny change of margin that
// moves a cap makes the limits differ.
bool same_limit(const Limit& a, const Limit& b) {
    return a.unit == b.unit && a.cap == b.cap && a.amount == b.amount && a.window == b.window &&
           a.label == b.label;
}

}  // namespace

std::vector<Limit> limits_from_quotas(std::span<const Quota> quotas, double margin) {
    const double m = clamp_margin(margin);
    std::vector<Limit> limits;
    for (const Quota& quota : quotas) {
        auto limit = limit_of(quota, m);
        if (!limit) continue;
        // Unit and window together identify a limit; label and amount do not, so "input_tokens"
        // and "tokens" per day can meet here.
        const auto same_kind = std::ranges::find_if(limits, [&](const Limit& kept) {
            return kept.unit == limit->unit && kept.window == limit->window;
        });
        if (same_kind == limits.end()) {
            // Assigning in place keeps the order of first appearance: 1000 requests a day followed
            // by 200 leaves 200 in the first one's position. On equal amounts the earlier quota
            // and its label stay.
            limits.push_back(std::move(*limit));
        } else if (limit->amount < same_kind->amount) {
            *same_kind = std::move(*limit);
        }
    }
    return limits;
}

bool limits_equal(std::span<const Limit> a, std::span<const Limit> b) {
    // Lists of different lengths are unequal, and so are the same limits in another order.
    return std::ranges::equal(a, b, same_limit);
}

}  // namespace qn
