// The check that keeps an account's key on its provider's domain when the user gives another API address.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// Checks that `address` (surrounding white space ignored) lies under the domain of `reference`, so that an
// account's key is sent only to its provider. Accepts http only when the reference uses http, https always,
// and no other scheme. The host must be the reference host, its parent domain or a name under that domain;
// when that parent domain is a public suffix (co.uk, github.io, ...) or the reference host is an IP address,
// only the reference host itself. Returns the refusal text otherwise.
[[nodiscard]] std::expected<void, std::string> check_base_url(std::string_view reference,
                                                              std::string_view address);

}  // namespace qn
