#pragma once

#include <optional>
#include <string_view>

#include "core/time/utc_time.hpp"

namespace qn {

// Reads an RFC 3339 date-time ("2025-03-01T08:00:00.5+08:00"; the separator may also be "t" or a blank, the
// zone "Z" or "z") as a UTC instant. Nothing when the text is anything else, with nothing before or after it.
[[nodiscard]] std::optional<UtcTime> read_rfc3339_instant(std::string_view text);

}  // namespace qn
