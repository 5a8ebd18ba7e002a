#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// Parses the host part of an address the way browsers do and returns its serialised form: a lower-cased ASCII
// domain (international names through IDNA), a dotted IPv4 address (hexadecimal, octal and shortened forms
// normalised), an IPv6 address in square brackets, or for other schemes an opaque percent-encoded host.
// Errors are short English texts ("invalid IPv4 address", "invalid domain character", ...).
[[nodiscard]] std::expected<std::string, std::string> parse_url_host(std::string_view input, bool special_scheme);

}  // namespace qn
