// Walks the text by the well-formed byte ranges of UTF-8; each broken sequence becomes one U+FFFD.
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

Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t i) {
    using Fault = Utf8Sequence::Fault;
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) return {1, Fault::none};
    const LeadByte lead = lead_byte(b);
    if (lead.continuation == 0) return {1, Fault::bad_lead};
    std::size_t next = i + 1;
    for (std::size_t k = 0; k < lead.continuation; ++k, ++next) {
        if (next >= bytes.size()) return {next - i, Fault::cut_off};
        const auto c = static_cast<std::uint8_t>(bytes[next]);
        const std::uint8_t low = k == 0 ? lead.second_low : 0x80;
        const std::uint8_t high = k == 0 ? lead.second_high : 0xBF;
        if (c < low || c > high) return {next - i, Fault::bad_continuation};
    }
    return {next - i, Fault::none};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
        if (sequence.fault != Utf8Sequence::Fault::none) return false;
        i += sequence.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {  // most text is ASCII
            out.push_back(bytes[i++]);
            continue;
        }
        const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
        if (sequence.fault == Utf8Sequence::Fault::none) {
            out.append(bytes.substr(i, sequence.length));
        } else {
            out.append(replacement);
        }
        i += sequence.length;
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
