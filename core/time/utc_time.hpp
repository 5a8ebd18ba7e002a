// The program's instant: UTC seconds and nanoseconds, exact for every date of the years 1 to 9999.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace qn {

// An instant in UTC with nanosecond resolution. Seconds are kept apart from the fraction so that every
// date-time of the years 1 to 9999 fits without overflow (a plain nanosecond count ends in 2262).
struct UtcTime {
    std::chrono::sys_seconds seconds{};
    std::uint32_t nanos = 0;  // always below 1'000'000'000

    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;

    // Milliseconds since the Unix epoch: seconds × 1000 plus the fraction's whole milliseconds.
    [[nodiscard]] std::int64_t unix_millis() const {
        return seconds.time_since_epoch().count() * 1000 + static_cast<std::int64_t>(nanos / 1'000'000);
    }

    [[nodiscard]] static UtcTime from_unix_millis(std::int64_t ms) {
        std::int64_t secs = ms / 1000;
        std::int64_t rem = ms % 1000;
        if (rem < 0) {
            rem += 1000;
            secs -= 1;
        }
        return {std::chrono::sys_seconds{std::chrono::seconds{secs}},
                static_cast<std::uint32_t>(rem * 1'000'000)};
    }

    [[nodiscard]] static UtcTime now() {
        const auto ns =
            std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
        const auto secs = std::chrono::floor<std::chrono::seconds>(ns);
        return {secs, static_cast<std::uint32_t>((ns - secs).count())};
    }
};

}  // namespace qn
