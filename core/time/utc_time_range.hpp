// The range of date-times the program handles, and moving an instant within it without overflow.
#pragma once

#include <cstdint>
#include <optional>

#include "core/time/utc_time.hpp"

namespace qn {

// The date-times the program handles: from 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z, the
// range every RFC 3339 text can name. Instants outside it come only from damaged or hostile data.
inline constexpr std::int64_t utc_time_min_seconds = -62'135'596'800;  // 0001-01-01T00:00:00Z
inline constexpr std::int64_t utc_time_max_seconds = 253'402'300'799;  // 9999-12-31T23:59:59Z

[[nodiscard]] inline UtcTime utc_time_min() {
    return {std::chrono::sys_seconds{std::chrono::seconds{utc_time_min_seconds}}, 0};
}

[[nodiscard]] inline UtcTime utc_time_max() {
    return {std::chrono::sys_seconds{std::chrono::seconds{utc_time_max_seconds}}, 999'999'999};
}

[[nodiscard]] inline bool is_representable(const UtcTime& time) {
    const std::int64_t secs = time.seconds.time_since_epoch().count();
    return secs >= utc_time_min_seconds && secs <= utc_time_max_seconds && time.nanos < 1'000'000'000;
}

// The instant of a stored millisecond count, or nothing when it lies outside the handled range.
[[nodiscard]] inline std::optional<UtcTime> utc_time_from_unix_millis(std::int64_t ms) {
    const UtcTime time = UtcTime::from_unix_millis(ms);
    if (!is_representable(time)) {
        return std::nullopt;
    }
    return time;
}

// `time` moved by `delta` seconds, or nothing when the result leaves the handled range.
[[nodiscard]] inline std::optional<UtcTime> add_seconds(const UtcTime& time, std::int64_t delta) {
    std::int64_t secs = 0;
    if (__builtin_add_overflow(time.seconds.time_since_epoch().count(), delta, &secs)) {
        return std::nullopt;
    }
    const UtcTime moved{std::chrono::sys_seconds{std::chrono::seconds{secs}}, time.nanos};
    if (!is_representable(moved)) {
        return std::nullopt;
    }
    return moved;
}

}  // namespace qn
