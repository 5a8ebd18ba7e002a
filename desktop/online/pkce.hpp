// The PKCE verifier and S256 challenge of a browser sign-in.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// A PKCE pair for the S256 method: a 43-character verifier from 32 secure random bytes and its challenge.
struct PkcePair {
    std::string verifier;
    std::string challenge;
};

[[nodiscard]] PkcePair pkce_challenge();

// The S256 challenge of a verifier: base64url (no padding) of the SHA-256 digest of its text.
[[nodiscard]] std::string pkce_s256(std::string_view verifier);

}  // namespace qn
