// Pieces split at '&' and '=', each decoded or encoded on its own.
#include "desktop/online/form_urlencoded.hpp"

#include "core/text/percent_decode.hpp"
#include "core/text/utf8_lossy.hpp"

namespace qn {

namespace {

// Converts between form-encoded text and ordered name-value pairs. Reading splits on the raw
// separators first and decodes each component afterwards, so an escaped "%26" or "%3D" stays part
// of its name or value. Writing encodes names and values separately and adds the separators
// itself.
std::string decode_component(std::string_view text) {
    return utf8_lossy(percent_decode(text, true));
}

void encode_component(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // A plain char may be negative, and shifting it would give a negative index into the
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high half comes first: byte 0xE5 gives 14 and 5, written as "%E5".
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
}

}  // namespace

QueryPairs parse_form_urlencoded(std::string_view text) {
    QueryPairs pairs;
    while (true) {
        const auto amp = text.find('&');
        // With no "&" left, the npos length takes the whole remainder as the last piece.
        const std::string_view piece = text.substr(0, amp);
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(decode_component(piece), std::string());
            } else {
                // Further "=" signs stay in the value: "a=b=c" gives "a" and "b=c".
                pairs.emplace_back(decode_component(piece.substr(0, eq)),
                                   decode_component(piece.substr(eq + 1)));
            }
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

std::string write_form_urlencoded(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of empty strings writes "=", so the text is empty only before the first
        // pair.
        if (!out.empty()) out += '&';
        encode_component(out, name);
        out += '=';
        encode_component(out, value);
    }
    return out;
}

// The pointer refers into the given pairs and is valid only while they live unchanged.
const std::string* first_value(const QueryPairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace qn
