// The host libcurl would connect to for an address, to catch addresses it reads unlike the URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The host that the HTTP client (libcurl) would connect to for `address`, in the serialised form parse_url
// writes (lower case, IDNA, normalised IP forms); nothing when the client cannot read the address. Comparing
// it with parse_url's host finds addresses that the two read differently ("https://a.example\@b.example").
[[nodiscard]] std::optional<std::string> client_url_host(std::string_view address);

}  // namespace qn
