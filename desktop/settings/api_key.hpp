// Making a new local API key for the gateway from secure random bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace qn {

// Number of random bytes in a local key; each byte becomes two hexadecimal digits.
inline constexpr std::size_t api_key_random_bytes = 18;

// A new local API key: "qn-" followed by 36 lower-case hexadecimal digits from the secure random source.
std::string generate_api_key();

// The key text for the given bytes: each byte as two digits, most significant first, in the given order.
std::string api_key_from_bytes(const std::array<std::byte, api_key_random_bytes>& bytes);

}  // namespace qn
