// Calendar windows are worked out in their IANA zone's local time by the date library; other names mean UTC.
#include "core/limits/limit_window.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <cstdint>

#include "core/time/iana_zone.hpp"
#include "core/time/utc_time_range.hpp"

namespace qn {

namespace {

using std::chrono::seconds;
using LocalSeconds = date::local_seconds;

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::int64_t seconds_per_week = 7 * seconds_per_day;

// The calendar window's zone: a real IANA zone, or UTC for any other name.
class Zone {
public:
    explicit Zone(const std::string& name) : zone_(IanaZone::find(name)) {}

    [[nodiscard]] LocalSeconds to_local(std::chrono::sys_seconds instant) const {
        const seconds offset = zone_ ? zone_->info(instant).offset : seconds{0};
        return LocalSeconds{instant.time_since_epoch() + offset};
    }

    // The instant of a local time: the earlier one when the clock passes it twice, nothing when it skips it.
    [[nodiscard]] std::optional<std::chrono::sys_seconds> to_utc(LocalSeconds local) const {
        if (!zone_) {
            return std::chrono::sys_seconds{local.time_since_epoch()};
        }
        const date::local_info info = zone_->info(local);
        switch (info.result) {
            case date::local_info::unique:
            case date::local_info::ambiguous:
                // For an ambiguous time `first` is the offset in force before the clock was set back.
                return std::chrono::sys_seconds{local.time_since_epoch() - info.first.offset};
            default: return std::nullopt;
        }
    }

private:
    std::optional<IanaZone> zone_;
};

// Seconds after local midnight of the reset; midnight when either field is out of range.
seconds reset_time_of_day(const Window::Calendar& calendar) {
    if (calendar.hour < 24 && calendar.minute < 60) {
        return seconds{std::int64_t{calendar.hour} * 3'600 + std::int64_t{calendar.minute} * 60};
    }
    return seconds{0};
}

UtcTime at_seconds(std::chrono::sys_seconds instant) {
    return {instant, 0};
}

UtcTime calendar_start(const Window::Calendar& calendar, UtcTime now) {
    // The zone arithmetic below works on day counts of 32 bits; outside the handled range it has no meaning.
    if (!is_representable(now)) {
        return now;
    }
    const Zone zone(calendar.tz);
    const seconds reset = reset_time_of_day(calendar);
    const LocalSeconds local_now = zone.to_local(now.seconds);
    date::local_days day = date::floor<date::days>(local_now);
    if (local_now - day < reset) {
        day -= date::days{1};
    }
    switch (calendar.period) {
        case Period::day: break;
        case Period::week: day -= date::weekday{day} - date::Monday; break;
        case Period::month: {
            const date::year_month_day ymd{day};
            day = date::local_days{ymd.year() / ymd.month() / 1};
            break;
        }
    }
    const auto start = zone.to_utc(day + reset);
    return start ? at_seconds(*start) : now;
}

std::optional<UtcTime> month_reset_after(const Window::Calendar& calendar, UtcTime start) {
    const Zone zone(calendar.tz);
    const LocalSeconds local_start = zone.to_local(start.seconds);
    const date::local_days day = date::floor<date::days>(local_start);
    const date::hh_mm_ss<seconds> time_of_day{local_start - day};
    const date::year_month_day ymd{day};
    const date::year_month next_month = ymd.year() / ymd.month() + date::months{1};
    const LocalSeconds local_reset =
        date::local_days{next_month / 1} + time_of_day.hours() + time_of_day.minutes();
    const auto reset = zone.to_utc(local_reset);
    if (!reset) {
        return std::nullopt;
    }
    const UtcTime result = at_seconds(*reset);
    return is_representable(result) ? std::optional<UtcTime>{result} : std::nullopt;
}

struct StartVisitor {
    UtcTime now;
    UtcTime added_at;

    UtcTime operator()(const Window::Rolling& rolling) const {
        if (rolling.seconds == INT64_MIN) {
            return utc_time_max();
        }
        if (const auto start = add_seconds(now, -rolling.seconds)) {
            return *start;
        }
        return rolling.seconds > 0 ? utc_time_min() : utc_time_max();
    }
    UtcTime operator()(const Window::Calendar& calendar) const { return calendar_start(calendar, now); }
    UtcTime operator()(const Window::OneTime&) const { return added_at; }
};

}  // namespace

UtcTime window_start(const Window& window, UtcTime now, UtcTime added_at) {
    return std::visit(StartVisitor{now, added_at}, window.kind);
}

std::optional<UtcTime> next_reset(const Window& window, UtcTime now, UtcTime added_at) {
    const auto* calendar = std::get_if<Window::Calendar>(&window.kind);
    if (!calendar) {
        return std::nullopt;
    }
    const UtcTime start = window_start(window, now, added_at);
    if (!is_representable(start)) {
        return std::nullopt;
    }
    switch (calendar->period) {
        case Period::day: return add_seconds(start, seconds_per_day);
        case Period::week: return add_seconds(start, seconds_per_week);
        case Period::month: return month_reset_after(*calendar, start);
    }
    return std::nullopt;
}

}  // namespace qn
