#include "desktop/text/utf16_length.hpp"

#include "core/text/utf8_lossy.hpp"

namespace qn {

std::optional<std::size_t> utf16_length(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // every character begins with a byte that is no continuation
        if (byte >= 0xF0) ++units;           // and one past U+FFFF (a four-byte one) takes a surrogate pair
    }
    return units;
}

}  // namespace qn
