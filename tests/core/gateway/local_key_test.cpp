// Tests of the local key check: the Authorization and x-api-key forms, trimming, letter case, an empty key.
#include "core/gateway/local_key.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(LocalKey, HeaderRules) {
    const std::string key = "qn-secret";
    // Each row is checked against the same key. Header names match in any letter case, but the key
    // is compared exactly, so a shorter, longer or differently cased value fails. Either header
    // alone is enough: a wrong or unreadable Authorization does not spoil a right x-api-key. When
    // a header is repeated, a right value in the second one does not help.
    const struct {
        const char* name;
        HeaderMap headers;
        bool accepted;
    } cases[] = {
        {"bearer", {{"Authorization", "Bearer qn-secret"}}, true},
        {"small bearer", {{"authorization", "bearer qn-secret"}}, true},
        {"blanks and tabs trimmed", {{"Authorization", "Bearer  \tqn-secret \t"}}, true},
        {"capital prefix is no bearer", {{"Authorization", "BEARER qn-secret"}}, false},
        {"no space after prefix", {{"Authorization", "Bearerqn-secret"}}, false},
        {"basic scheme", {{"Authorization", "Basic qn-secret"}}, false},
        {"x-api-key", {{"x-api-key", "qn-secret"}}, true},
        {"x-api-key any case, trimmed", {{"X-Api-Key", " qn-secret\t"}}, true},
        {"wrong bearer, right x-api-key",
         {{"Authorization", "Bearer nope"}, {"x-api-key", "qn-secret"}},
         true},
        {"capital prefix, right x-api-key",
         {{"Authorization", "BEARER qn-secret"}, {"x-api-key", "qn-secret"}},
         true},
        {"case-sensitive", {{"Authorization", "Bearer QN-SECRET"}}, false},
        {"prefix of key", {{"x-api-key", "qn-secre"}}, false},
        {"key plus more", {{"x-api-key", "qn-secretx"}}, false},
        {"byte above 127", {{"Authorization", "Bearer qn-secret\xC3\xA9"}}, false},
        {"control character", {{"x-api-key", "qn-secret\x01"}}, false},
        {"only first authorization counts",
         {{"Authorization", "Bearer nope"}, {"Authorization", "Bearer qn-secret"}},
         false},
        {"only first x-api-key counts", {{"x-api-key", "nope"}, {"x-api-key", "qn-secret"}}, false},
        {"no headers", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_local_key(key, c.headers), c.accepted) << c.name;
}

// Both header values here are empty once the prefix and blanks are gone, so a plain comparison
// with the empty configured key would let them in. An unset key must therefore refuse before
// anything is compared.
TEST(LocalKey, EmptyConfiguredKeyRefusesEverything) {
    EXPECT_FALSE(check_local_key("", {{"Authorization", "Bearer "}}));
    EXPECT_FALSE(check_local_key("", {{"x-api-key", ""}}));
    EXPECT_FALSE(check_local_key("", {}));
}

TEST(LocalKey, ConfiguredKeyIsComparedAsStored) {
    // A configured key with blanks can never match a trimmed value.
    EXPECT_FALSE(check_local_key(" k ", {{"x-api-key", " k "}}));
    // The same header passes once the stored key has no blanks, so the refusal above comes from
    // the stored key alone: only the sent value is trimmed.
    EXPECT_TRUE(check_local_key("k", {{"x-api-key", " k "}}));
}

}  // namespace
}  // namespace qn
