// Reading the dates servers put in headers such as Retry-After: the RFC 2822 form and the older HTTP forms.
#pragma once

#include <optional>
#include <string_view>

#include "core/time/utc_time.hpp"

namespace qn {

// Reads a mail-style date-time as servers send it in headers: the RFC 2822 form ("Sun, 06 Nov 1994 08:49:37
// GMT", "6 Nov 94 08:49 +0100"; the day name optional but, when given, matching the date), and the two older
// HTTP date forms ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"). Two-digit years below 50
// are read as 20xx, the others as 19xx. Nothing when the whole text is no such date.
[[nodiscard]] std::optional<UtcTime> read_http_date(std::string_view text);

}  // namespace qn
