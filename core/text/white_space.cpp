/*
 * Trims white space at both ends of a UTF-8 text and returns a view into the caller's bytes,
 * without copying. The front is trimmed first, then the back, each by decoding one character at a
 * time and stopping at the first that is malformed or not white space. A text of white space alone
 * is used up by the front loop, which leaves an empty view.
 */
#include "core/text/white_space.hpp"

#include <cstddef>
#include <optional>

namespace qn {
namespace {

struct Decoded {
    char32_t cp;
    std::size_t length;
};

// The code point that begins at `pos`, when the bytes there are well-formed UTF-8.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes. A lower result is an overlong form and
    // is refused: C0 A0 decodes to 0x20, below 0x80.
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which reads up to `length` bytes without checking the end.
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{cp, length};
}

}  // namespace

bool is_unicode_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto d = decode_at(text, start);
        if (!d || !is_unicode_white_space(d->cp)) {
            break;
        }
        start += d->length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the lead byte of the last character (at most four bytes back).
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
        }
        const auto d = decode_at(text, lead);
        // The character has to reach exactly to `end`. In 61 20 80 the step back lands on the
        // space, whose one byte ends before the stray 80, so trimming stops and both bytes stay.
        if (!d || lead + d->length != end || !is_unicode_white_space(d->cp)) {
            break;
        }
        end = lead;
    }
    return text.substr(start, end - start);
}

}  // namespace qn
