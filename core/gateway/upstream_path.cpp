// Percent-encodes every byte outside the path characters, then joins base and path with one '/'.
#include "core/gateway/upstream_path.hpp"

namespace qn {

namespace {

// Rebuilds URL text from a decoded path, one byte at a time: this test picks the bytes that pass
// unchanged, the encoder escapes the others, and the join puts the result after a base it leaves
// untouched.
bool is_path_char(char c) {
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           allowed.find(c) != std::string_view::npos;
}

}  // namespace

std::string encode_upstream_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (is_path_char(c)) {
            out.push_back(c);
            continue;
        }
        // Unsigned first, as a negative char would index before the table; byte 0xE4 then splits
        // into 14 and 4, giving "%E4".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0x0F]);
    }
    return out;
}

std::string upstream_url(std::string_view base_url, std::string_view captured_path) {
    std::string url(base_url);
    url.push_back('/');
    url += encode_upstream_path(captured_path);
    return url;
}

}  // namespace qn
