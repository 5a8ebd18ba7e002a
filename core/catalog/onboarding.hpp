// How a user gets a key at a provider and watches its quota, the OAuth way in, and the notable terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qn {

// One notable point of a provider's terms, with the page that states it.
struct Term {
    std::string point;
    std::string url;

    friend bool operator==(const Term&, const Term&) = default;
};

// How a key can be obtained through an OAuth authorization.
struct OAuthInfo {
    std::string authorize_url;
    std::string token_url;
    std::optional<std::string> client_id;
    std::optional<std::string> scope;
    std::string pkce;  // the challenge method, e.g. "S256"
    bool loopback = false;

    friend bool operator==(const OAuthInfo&, const OAuthInfo&) = default;
};

// How a user gets and watches a key at a provider.
struct Onboarding {
    std::string level;
    std::optional<std::string> key_page;
    std::optional<std::string> key_pattern;
    std::optional<std::string> quota_api;
    std::vector<std::string> quota_headers;
    std::optional<OAuthInfo> oauth;

    friend bool operator==(const Onboarding&, const Onboarding&) = default;
};

}  // namespace qn
