// The host part of an address as browsers read it: a domain through IDNA, or an IPv4 or IPv6 address.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// A parsed host: what the parser read it as, and its serialised form.
struct UrlHost {
    enum class Kind {
        domain,  // a lower-cased ASCII domain ("api.example.com", "xn--mnchen-3ya.de", "a.b.c1")
        ipv4,    // dotted decimal ("127.0.0.1")
        ipv6,    // in square brackets ("[::1]")
        opaque,  // the host of a scheme that is not special, percent-encoded as written
        empty,   // the empty host of a file address
    };

    Kind kind = Kind::domain;
    std::string text;

    [[nodiscard]] bool is_ip_address() const { return kind == Kind::ipv4 || kind == Kind::ipv6; }

    friend bool operator==(const UrlHost&, const UrlHost&) = default;
};

// Parses the host part of an address the way browsers do: a domain comes out lower-cased in ASCII
// (international names through IDNA), an IPv4 address dotted (hexadecimal, octal and shortened forms
// normalised), an IPv6 address in square brackets, and for other schemes an opaque percent-encoded host.
// Errors are short English texts ("invalid IPv4 address", "invalid domain character", ...).
[[nodiscard]] std::expected<UrlHost, std::string> parse_url_host(std::string_view input, bool special_scheme);

}  // namespace qn
