#include "core/time/rfc3339_instant.hpp"

#include "core/time/rfc3339.hpp"

namespace qn {

std::optional<UtcTime> read_rfc3339_instant(std::string_view text) {
    // Providers write the plain form; a leap second some of them report counts on into the next minute.
    constexpr Rfc3339Options plain{
        .loose_offsets = false, .leap_second_next_minute = true, .years_1_to_9999 = false};
    auto instant = parse_rfc3339(text, plain);
    return instant ? std::optional(*instant) : std::nullopt;
}

}  // namespace qn
