// Parsing web addresses the way browsers parse them, and writing them back as text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url/url_host.hpp"

namespace qn {

// An absolute address parsed the way browsers parse it: scheme lower-cased, host in its serialised form
// (lower-cased ASCII domain, dotted IPv4, bracketed IPv6) together with the kind it was read as, default
// ports dropped, dot segments resolved and the parts percent-encoded where browsers encode them.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<UrlHost> host;
    std::optional<std::uint16_t> port;
    bool opaque_path = false;       // "mailto:x"-like addresses keep their path as one text
    std::vector<std::string> path;  // the segments (one element holding the whole path when opaque)
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    [[nodiscard]] bool is_special() const;
    // The host as written in the address; the empty text when there is none.
    [[nodiscard]] std::string host_text() const { return host ? host->text : std::string(); }
    // The address as text.
    [[nodiscard]] std::string href() const;
};

// Parses `input` as an absolute address, or as a reference relative to `base` when one is given. Leading and
// trailing C0 controls and spaces are ignored, tabs and line breaks inside are dropped. Errors are short
// English texts, such as "relative URL without a base" or "invalid port number".
[[nodiscard]] std::expected<Url, std::string> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace qn
