// Writing an instant in the machine's local time zone, for the refusal notes the user reads.
#pragma once

#include <string>

#include "core/time/utc_time.hpp"

namespace qn {

// The instant in the machine's local time zone (TZ, else the system's zone), written with a strftime
// format such as "%m-%d %H:%M". Empty when the instant has no local time the C library can show.
[[nodiscard]] std::string local_time_text(UtcTime instant, const char* format);

}  // namespace qn
