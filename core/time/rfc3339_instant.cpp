#include "core/time/rfc3339_instant.hpp"

#include "core/time/date_text_reader.hpp"

namespace qn {

std::optional<UtcTime> read_rfc3339_instant(std::string_view text) {
    detail::DateTextReader in(text);
    const auto year = in.digits(4, 4);
    if (!year || !in.take('-')) return std::nullopt;
    const auto month = in.digits(2, 2);
    if (!month || !in.take('-')) return std::nullopt;
    const auto day = in.digits(2, 2);
    if (!day || !(in.take('T') || in.take('t') || in.take(' '))) return std::nullopt;
    const auto hour = in.digits(2, 2);
    if (!hour || !in.take(':')) return std::nullopt;
    const auto minute = in.digits(2, 2);
    if (!minute || !in.take(':')) return std::nullopt;
    const auto second = in.digits(2, 2);
    if (!second) return std::nullopt;
    std::uint32_t nanos = 0;
    if (in.take('.')) {
        std::uint32_t scale = 100'000'000;
        std::size_t count = 0;
        while (in.peek() >= '0' && in.peek() <= '9') {
            nanos += static_cast<std::uint32_t>(in.peek() - '0') * scale;
            scale /= 10;
            in.digits(1, 1);
            ++count;
        }
        if (count == 0) return std::nullopt;
    }
    int offset = 0;
    if (!(in.take('Z') || in.take('z'))) {
        const int sign = in.take('+') ? 1 : (in.take('-') ? -1 : 0);
        if (sign == 0) return std::nullopt;
        const auto oh = in.digits(2, 2);
        if (!oh || !in.take(':')) return std::nullopt;
        const auto om = in.digits(2, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset = sign * (*oh * 3600 + *om * 60);
    }
    if (!in.at_end()) return std::nullopt;
    return detail::civil_to_utc(*year, *month, *day, *hour, *minute, *second, nanos, offset);
}

}  // namespace qn
