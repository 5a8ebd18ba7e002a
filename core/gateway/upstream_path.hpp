// The address of a forwarded OpenAI-style request: the account's base address and the re-encoded path.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Re-encodes a decoded path captured after "/v1/" for use in an upstream URL: every byte outside
// RFC 3986's path characters (unreserved, sub-delims, ':', '@' and '/') is percent-encoded, so '?', '#',
// '%', '\', blanks, control and non-ASCII bytes cannot change the address.
std::string encode_upstream_path(std::string_view path);

// "{base_url}/{encoded path}": the base exactly as stored, one '/', the re-encoded path.
std::string upstream_url(std::string_view base_url, std::string_view captured_path);

}  // namespace qn
