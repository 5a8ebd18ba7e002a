// A verifier from 32 secure random bytes; its challenge is the base64url of its SHA-256 digest.
#include "desktop/online/pkce.hpp"

#include <array>
#include <cstddef>

#include <openssl/sha.h>

#include "desktop/online/base64url.hpp"
#include "desktop/platform/secure_random.hpp"

namespace qn {

std::string pkce_s256(std::string_view verifier) {
    std::array<std::byte, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return base64url_encode(digest);
}

PkcePair pkce_challenge() {
    std::array<std::byte, 32> random{};
    fill_secure_random(random);
    std::string verifier = base64url_encode(random);
    std::string challenge = pkce_s256(verifier);
    return {std::move(verifier), std::move(challenge)};
}

}  // namespace qn
