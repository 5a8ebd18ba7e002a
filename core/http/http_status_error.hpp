// Which answer statuses count as failures, and the text that reports one to the user.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Whether an answer's status counts as a failure (400 to 599).
[[nodiscard]] constexpr bool is_error_status(unsigned status) {
    return status >= 400 && status <= 599;
}

// The client's description of a failed status: "HTTP status client error (401 Key Rejected) for url (URL)",
// "server error" for 500 to 599. The phrase is the server's own `reason` when it sent one, else the
// status's standard phrase; a status with neither is written as its number alone.
[[nodiscard]] std::string http_status_error_text(unsigned status, std::string_view reason,
                                                 std::string_view url);

}  // namespace qn
