// Tests of the keys kept in the credential store: storing, replacing and deleting under the service name, the
// session token, size limits, entries that are no UTF-8 text, and the wording of store errors.
#include "desktop/credentials/secrets.hpp"

#include <gtest/gtest.h>

#include "support/desktop/memory_credential_store.hpp"

namespace qn {
namespace {

using test::MemoryCredentialStore;
using Call = MemoryCredentialStore::Call;

// Runs Secrets over an in-memory store that the fixture also holds, so a test can act through
// Secrets and then inspect the raw entries or the call log, or plant entries and failures
// underneath. GoogleTest builds a new fixture for each test, so nothing carries over. Storing
// returns success or an error worded for the user, while a read that fails gives an empty optional
// and a delete reports nothing.
class SecretsTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    // Must stay declared after store: members are initialised in declaration order, and this one
    // copies that pointer.
    Secrets secrets{store};
};

TEST_F(SecretsTest, StoresReadsReplacesAndDeletesUnderTheServiceName) {
    ASSERT_TRUE(secrets.store_secret("acc-1", "sk-first").has_value());
    ASSERT_TRUE(secrets.store_secret("acc-1", "sk-second").has_value());
    EXPECT_EQ(store->get("quenlor-zodidi", "acc-1"), "sk-second");
    // One entry after two writes shows that the second replaced the first instead of adding a
    // duplicate.
    EXPECT_EQ(store->size(), 1u);
    EXPECT_EQ(secrets.read_secret("acc-1"), "sk-second");

    secrets.delete_secret("acc-1");
    EXPECT_EQ(secrets.read_secret("acc-1"), std::nullopt);
    // Deleting what is not there reports nothing.
    secrets.delete_secret("acc-1");
    secrets.delete_secret("never-stored");
    EXPECT_EQ(secrets.read_secret("never-stored"), std::nullopt);
}

TEST_F(SecretsTest, KeepsTextOutsideAsciiUnchanged) {
    // The length 10 counts the embedded zero (3 + 1 + 6); without it the string would end at "nul"
    // and the case would test nothing.
    const std::string keys[] = {"密钥-中文", "emoji \U0001F511 key", std::string("nul\0inside", 10),
                                " spaced  "};
    for (const auto& key : keys) {
        ASSERT_TRUE(secrets.store_secret("acc", key).has_value());
        EXPECT_EQ(secrets.read_secret("acc"), key);
    }
}

TEST_F(SecretsTest, SessionTokenIsAnEntryOfItsOwn) {
    ASSERT_TRUE(secrets.store_secret(session_secret_user, "token").has_value());
    ASSERT_TRUE(secrets.store_secret("acc", "key").has_value());
    // The token lives under the same service name as the account keys, so only its reserved user
    // name keeps them apart.
    EXPECT_EQ(store->get("quenlor-zodidi", "__qn_session__"), "token");
    secrets.delete_secret(session_secret_user);
    EXPECT_EQ(secrets.read_secret(session_secret_user), std::nullopt);
    EXPECT_EQ(secrets.read_secret("acc"), "key");
}

TEST_F(SecretsTest, SecretsAreLimitedTo1280Utf16Units) {
    EXPECT_TRUE(secrets.store_secret("acc", std::string(1280, 'a')).has_value());
    // 640 characters outside the basic plane take two units each.
    std::string astral;
    // 640 × 2 gives exactly 1280 units. The same text is 2560 bytes of UTF-8, so a limit counted
    // in bytes or in characters would fail one of the checks here.
    for (int i = 0; i < 640; ++i) astral += "\U0001F511";
    EXPECT_TRUE(secrets.store_secret("acc", astral).has_value());

    auto too_long = secrets.store_secret("acc", std::string(1281, 'a'));
    ASSERT_FALSE(too_long.has_value());
    // The message counts bytes of UTF-16, two per unit: 1280 units are the 2560 it names, and the
    // 1281 sent here would need 2562.
    EXPECT_EQ(too_long.error(),
              "写入系统钥匙串失败：Attribute 'password encoded as UTF-16' is longer than platform limit of "
              "2560 chars");
    EXPECT_FALSE(secrets.store_secret("acc", astral + "a").has_value());
    EXPECT_EQ(secrets.read_secret("acc"), astral) << "a refused secret changes nothing";
}

TEST_F(SecretsTest, OverlongUserNamesNeverReachTheStore) {
    std::string user(514, 'u');
    auto stored = secrets.store_secret(user, "k");
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(),
              "写入系统钥匙串失败：Attribute 'user' is longer than platform limit of 513 chars");
    EXPECT_EQ(secrets.read_secret(user), std::nullopt);
    secrets.delete_secret(user);
    // Covers the refused store, the read and the delete together. It has to come before the next
    // line, whose 513-character name is just within the limit and does reach the store.
    EXPECT_TRUE(store->calls().empty());
    EXPECT_TRUE(secrets.store_secret(std::string(513, 'u'), "k").has_value());
}

TEST_F(SecretsTest, EntriesThatAreNotUtf8TextReadAsNothing) {
    store->put("quenlor-zodidi", "odd", "abc\xff");
    // These bytes follow the three-byte pattern but spell the lone surrogate U+D800, which UTF-8
    // forbids; a check of lead and continuation bytes alone would let them through.
    store->put("quenlor-zodidi", "surrogate", "\xed\xa0\x80");
    EXPECT_EQ(secrets.read_secret("odd"), std::nullopt);
    EXPECT_EQ(secrets.read_secret("surrogate"), std::nullopt);
    // Writing applies the same rule as reading: C0 AF is an overlong form of "/", so it is
    // refused.
    EXPECT_FALSE(secrets.store_secret("acc", "bad \xc0\xaf").has_value());
}

TEST_F(SecretsTest, StoreErrorsAreWordedForTheUser) {
    // Views, not strings: GCC 12 at -O3 reports a table of aggregates holding strings as maybe-uninitialized.
    struct Case {
        CredentialError::Kind kind;
        std::string_view message;
        std::string_view text;
    };
    // The "x" is missing from the first expected text because not_found drops the store's message;
    // the other two kinds append it to a fixed prefix.
    constexpr Case cases[] = {
        {CredentialError::Kind::not_found, "x",
         "写入系统钥匙串失败：No matching entry found in secure storage"},
        {CredentialError::Kind::unavailable, "The name is not activatable",
         "写入系统钥匙串失败：Couldn't access platform secure storage: The name is not activatable"},
        {CredentialError::Kind::failure, "refused",
         "写入系统钥匙串失败：Platform secure storage failure: refused"},
    };
    for (const auto& c : cases) {
        store->fail_with(CredentialError{c.kind, std::string(c.message)});
        auto result = secrets.store_secret("acc", "sk-secret-value");
        ASSERT_FALSE(result.has_value());
        // Comparing the whole text also proves that the secret being stored does not appear in the
        // error.
        EXPECT_EQ(result.error(), c.text);
        EXPECT_EQ(secrets.read_secret("acc"), std::nullopt);
        secrets.delete_secret("acc");  // ignored
    }
}

}  // namespace
}  // namespace qn
