#pragma once

#include <string>
#include <string_view>

namespace qn {

// Whether an answer's status counts as a failure (400 to 599).
[[nodiscard]] constexpr bool is_error_status(unsigned status) { return status >= 400 && status <= 599; }

// The client's description of a failed status: "HTTP status client error (404 Not Found) for url (URL)",
// "server error" for 500 to 599, with the standard reason phrase of the status.
[[nodiscard]] std::string http_status_error_text(unsigned status, std::string_view url);

}  // namespace qn
