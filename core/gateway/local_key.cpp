#include "core/gateway/local_key.hpp"

#include <array>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qn {

namespace {

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view text) {
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Compares digests, so neither the position of the first difference nor the lengths show in the time.
bool same_key(std::string_view presented, std::string_view configured) {
    const Digest a = sha256(presented);
    const Digest b = sha256(configured);
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool check_local_key(std::string_view configured_key, const HeaderMap& headers) {
    if (configured_key.empty()) return false;
    if (const auto authorization = headers.find("Authorization")) {
        const std::string_view value = *authorization;
        if (is_visible_ascii_value(value) && (value.starts_with("Bearer ") || value.starts_with("bearer ")) &&
            same_key(trim_blanks(value.substr(7)), configured_key)) {
            return true;
        }
    }
    if (const auto api_key = headers.find("x-api-key")) {
        if (is_visible_ascii_value(*api_key) && same_key(trim_blanks(*api_key), configured_key)) return true;
    }
    return false;
}

}  // namespace qn
