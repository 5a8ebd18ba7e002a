// The key is "qn-" and the random bytes as lower-case hexadecimal digits.
#include "desktop/settings/api_key.hpp"

#include <string_view>

#include "desktop/platform/secure_random.hpp"

namespace qn {

std::string api_key_from_bytes(const std::array<std::byte, api_key_random_bytes>& bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string key = "qn-";
    key.reserve(3 + 2 * bytes.size());
    for (std::byte byte : bytes) {
        auto value = std::to_integer<unsigned>(byte);
        key += digits[value >> 4];
        key += digits[value & 0x0f];
    }
    return key;
}

std::string generate_api_key() {
    std::array<std::byte, api_key_random_bytes> bytes{};
    fill_secure_random(bytes);
    return api_key_from_bytes(bytes);
}

}  // namespace qn
