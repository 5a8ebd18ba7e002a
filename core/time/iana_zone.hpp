#pragma once

#include <string_view>

namespace date {
class time_zone;
}

namespace qn {

// The zone of the system's IANA time-zone database named exactly `name` (case-sensitive; link names count),
// or null. "localtime" and file paths name no zone. Never throws: a missing database finds nothing.
const date::time_zone* find_iana_zone(std::string_view name);

}  // namespace qn
