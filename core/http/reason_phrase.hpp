// The standard reason phrase of an HTTP status, for failure texts when the server wrote none.
#pragma once

#include <optional>
#include <string_view>

namespace qn {

// The standard reason phrase of an HTTP status code ("Too Many Requests" for 429), or nothing for a code
// that has none (server-specific codes such as 499 included).
[[nodiscard]] std::optional<std::string_view> reason_phrase(unsigned status);

}  // namespace qn
