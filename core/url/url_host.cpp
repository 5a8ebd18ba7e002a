// IPv4 in all its old forms, IPv6 with its shortened runs, and international domains through libidn2.
#include "core/url/url_host.hpp"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/text/ascii_case.hpp"
#include "core/text/percent_decode.hpp"

namespace qn {
namespace {

// Turns the raw host text of an address into its kind and serialised form, or into one of four
// fixed error texts. Bracketed input goes to the IPv6 parser, and hosts of schemes that are not
// special are only checked and percent-encoded. Anything else is percent-decoded, converted to
// ASCII and checked for forbidden characters, and only then tested for looking like an IPv4
// address, so the number parsers see the final lower-cased text. The helpers share no state; each
// takes a view or string and returns a value or a failure.
constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
constexpr std::string_view kInvalidIdn = "invalid international domain name";

std::unexpected<std::string> host_failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Control bytes other than these four are not refused here, so the opaque branch of parse_url_host
// can escape them instead.
bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|': return true;
        default: return false;
    }
}

// Stricter than the host set because a domain is checked after decoding: a '%' still present then
// is refused, not kept as an escape.
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Gives one part more than there are dots, so the result is never empty and callers may use back()
// freely. "a." gives "a" and an empty part. The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or leading-zero octal. Values above 2^32 are only
// reported as too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        // With the prefix gone no digits need follow, so "0x" alone reads as 0.
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char ch : s) {
        const int d = hex_digit_value(static_cast<char>(ch));
        // The radix check refuses digits that are valid hexadecimal but wrong here, such as the 8
        // in "08" or the "a" in "1a".
        if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(d);
        // Capping at 2^33 on each digit keeps a very long number from wrapping round to a small
        // one, while staying above the 2^32 limit that parse_ipv4 tests.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;  // already out of range
    }
    return value;
}

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// still counts; the empty text does not.
bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return host_failure(kInvalidIpv4);
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) return host_failure(kInvalidIpv4);
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return host_failure(kInvalidIpv4);
    }
    const std::size_t last_bits = 8 * (5 - numbers.size());
    if (numbers.back() >= (std::uint64_t{1} << last_bits)) return host_failure(kInvalidIpv4);
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out.push_back('.');
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

// Takes the text between the brackets. Pieces are stored from the left as they are read,
// `compress` remembers the index just after a "::", and the pieces behind it are moved to the
// right end afterwards.
std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Gives -1 past the end, so lookahead needs no bounds checks. The unsigned cast keeps bytes
    // from 0x80 up from turning negative and being mistaken for the end.
    const auto at = [&](std::size_t i) -> int {
        return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return host_failure(kInvalidIpv6);
        p += 2;
        // The skipped piece keeps its initial zero, so "::" stands for at least one zero piece.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return host_failure(kInvalidIpv6);
        if (at(p) == ':') {
            if (compress) return host_failure(kInvalidIpv6);
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return host_failure(kInvalidIpv6);
            // These digits were read as hexadecimal but belong to a dotted IPv4 tail, so step back
            // and read them again as decimal.
            p -= length;
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return host_failure(kInvalidIpv6);
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return host_failure(kInvalidIpv6);
                    }
                }
                if (at(p) < '0' || at(p) > '9') return host_failure(kInvalidIpv6);
                while (at(p) >= '0' && at(p) <= '9') {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A number that began with 0 may not go on, so "01" is refused here,
                        // unlike in parse_ipv4.
                        return host_failure(kInvalidIpv6);
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return host_failure(kInvalidIpv6);
                    ++p;
                }
                // Two numbers share one piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8. The
                // piece index moves on after the second and fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return host_failure(kInvalidIpv6);
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:" fails, while in "1::" the
            // second colon is left for the next round.
            if (at(p) == -1) return host_failure(kInvalidIpv6);
        } else if (at(p) != -1) {
            return host_failure(kInvalidIpv6);
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // "1::2:3" is stored as 1, 0, 2, 3 with `compress` 2 and `piece` 4. Two swaps move the 3
        // to index 7 and the 2 to index 6, leaving zeros between.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return host_failure(kInvalidIpv6);
    }

    // Serialise: the first longest run of two or more zero pieces becomes "::".
    std::optional<std::size_t> best_start;
    // Starting at 1 keeps a lone zero piece written as "0"; the strict comparison below keeps the
    // first of equally long runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (best_start && *best_start == i) {
            // Elsewhere than at the start, the piece before has already written one colon, so one
            // more completes the "::".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string hex;
        std::uint16_t v = address[i];
        // The body runs at least once, so a zero piece outside the shortened run still gives "0".
        do {
            hex.insert(hex.begin(), kHex[v & 0xF]);
            v = static_cast<std::uint16_t>(v >> 4);
        } while (v != 0);
        out += hex;
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

bool is_ascii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool has_punycode_label(std::string_view s) {
    for (const auto label : split_dots(s)) {
        if (label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
            (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-') {
            return true;
        }
    }
    return false;
}

std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
    // Plain ASCII needs only lower-casing. Labels that start with "xn--" go through libidn2
    // despite being ASCII, since they hold encoded names.
    if (is_ascii(domain) && !has_punycode_label(domain)) {
        std::string out = ascii_lowercase(domain);
        if (out.empty()) return host_failure(kInvalidIdn);
        return out;
    }
    char* raw = nullptr;
    const int rc =
        idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()),
                       reinterpret_cast<std::uint8_t**>(&raw), IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    // Frees the text libidn2 allocated on every return below; a null pointer is not passed to the
    // deleter.
    const std::unique_ptr<char, decltype(&idn2_free)> owned(raw, &idn2_free);
    if (rc != IDN2_OK || raw == nullptr || *raw == '\0') return host_failure(kInvalidIdn);
    return std::string(raw);
}

}  // namespace

std::expected<UrlHost, std::string> parse_url_host(std::string_view input, bool special_scheme) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return host_failure(kInvalidIpv6);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(std::move(address.error()));
        return UrlHost{UrlHost::Kind::ipv6, std::move(*address)};
    }
    if (!special_scheme) {
        std::string out;
        for (const char ch : input) {
            const auto c = static_cast<unsigned char>(ch);
            // A '%' passes unchanged, so escapes already in the input are not encoded twice.
            if (c != '%' && is_forbidden_host_char(c)) return host_failure(kInvalidDomainCharacter);
            if (c < 0x20 || c > 0x7E) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out.push_back(ch);
            }
        }
        return UrlHost{out.empty() ? UrlHost::Kind::empty : UrlHost::Kind::opaque, std::move(out)};
    }
    const std::string domain = percent_decode(input);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::unexpected(std::move(ascii.error()));
    // Checked after decoding and conversion, so a "%2F" in the input is caught here as the '/' it
    // became.
    for (const char c : *ascii) {
        if (is_forbidden_domain_char(static_cast<unsigned char>(c)))
            return host_failure(kInvalidDomainCharacter);
    }
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return std::unexpected(std::move(address.error()));
        return UrlHost{UrlHost::Kind::ipv4, std::move(*address)};
    }
    return UrlHost{UrlHost::Kind::domain, std::move(*ascii)};
}

}  // namespace qn
