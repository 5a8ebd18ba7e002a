/*
 * Turns arbitrary bytes into well-formed UTF-8 in one forward walk. At each position
 * valid_sequence measures what starts there, and repair_utf8 either copies that many bytes or
 * writes one replacement and moves on by the count reported through `consumed`. That count is at
 * least 1, so the walk ends on any input; empty input gives empty text.
 */
#include "core/text/utf8_repair.hpp"

#include <cstddef>

namespace qn {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence that starts at `at`, or 0 with `consumed` set to the bytes of the maximal
// ill-formed subpart that one replacement stands for.
std::size_t valid_sequence(std::string_view bytes, std::size_t at, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Some leads narrow the range of the second byte alone: E0 80 would begin an overlong form
        // and ED A0 a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return 0;
        // Counts only accepted bytes, so the byte that broke the sequence is looked at again as a
        // lead: E2 82 41 gives one replacement for two bytes, then "A".
        consumed = i + 1;
    }
    return length;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = valid_sequence(bytes, at, consumed);
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out.append(replacement);
            at += consumed;
        }
    }
    return out;
}

}  // namespace qn
