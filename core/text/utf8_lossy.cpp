#include "core/text/utf8_lossy.hpp"

#include <cstdint>

namespace qn {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t continuation = 0;  // bytes that must follow; 0 for a byte that cannot begin a sequence
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
};

// The ranges of well-formed UTF-8 (Unicode Table 3-7): the second byte's range excludes overlong forms,
// surrogates and code points past U+10FFFF.
LeadByte lead_byte(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const LeadByte lead = lead_byte(b);
        std::size_t next = i + 1;
        bool whole = lead.continuation > 0;
        for (std::size_t k = 0; whole && k < lead.continuation; ++k, ++next) {
            if (next >= bytes.size()) {
                whole = false;
                break;
            }
            const auto c = static_cast<std::uint8_t>(bytes[next]);
            const std::uint8_t low = k == 0 ? lead.second_low : 0x80;
            const std::uint8_t high = k == 0 ? lead.second_high : 0xBF;
            if (c < low || c > high) whole = false;
            if (!whole) break;
        }
        if (whole) {
            out.append(bytes.substr(i, next - i));
        } else {
            out.append(replacement);
        }
        i = next;
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

}  // namespace qn
