// Checking the local key a client presents (Authorization: Bearer or x-api-key), compared in constant time.
#include "core/gateway/local_key.hpp"

#include <cstddef>

#include "core/text/trim.hpp"

namespace qn {

namespace {

// Takes the same time for every presented text of a given length: no early exit at the first difference.
// Only the configured key's length drives the loop.
bool same_key(std::string_view presented, std::string_view configured) {
    volatile unsigned char difference = presented.size() == configured.size() ? 0 : 1;
    for (std::size_t i = 0; i < configured.size(); ++i) {
        const auto offered = static_cast<unsigned char>(i < presented.size() ? presented[i] : 0);
        difference =
            difference | static_cast<unsigned char>(offered ^ static_cast<unsigned char>(configured[i]));
    }
    return difference == 0;
}

}  // namespace

bool check_local_key(std::string_view configured_key, const HeaderMap& headers) {
    if (configured_key.empty()) return false;
    if (const auto authorization = headers.find("Authorization")) {
        const std::string_view value = *authorization;
        if (is_visible_ascii_value(value) && (value.starts_with("Bearer ") || value.starts_with("bearer ")) &&
            same_key(trim_blanks(value.substr(7)), configured_key)) {
            return true;
        }
    }
    if (const auto api_key = headers.find("x-api-key")) {
        if (is_visible_ascii_value(*api_key) && same_key(trim_blanks(*api_key), configured_key)) return true;
    }
    return false;
}

}  // namespace qn
