// URL-safe base64 without padding, for the PKCE values and the one-time callback paths of sign-ins.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace qn {

// Base64 with the URL-safe alphabet ("-" and "_") and without padding.
[[nodiscard]] std::string base64url_encode(std::span<const std::byte> bytes);

}  // namespace qn
