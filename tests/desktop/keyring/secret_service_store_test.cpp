// Tests of the Secret Service store on a real gnome-keyring-daemon (CTest starts it through with_keyring):
// keys stored, replaced and deleted, entries shared with secret-tool, the purge.

#include "desktop/credentials/secret_service_store.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/records/accounts_store.hpp"
#include "desktop/credentials/secrets.hpp"
#include "desktop/platform/data_folder.hpp"
#include "desktop/purge/purge.hpp"
#include "tests/desktop/keyring/keyring_tools.hpp"

namespace qn {
namespace {

using test::run_command;

// Drives Secrets over the real Secret Service store and uses secret-tool as an independent
// witness, both to see what was stored and to plant entries. Entries are matched by their service
// and username attributes, which is what lets the two sides share them. The tests use one keyring,
// so they rely on TearDown to clear the names they wrote. The lookup helper returns only the
// tool's output, so an absent entry comes back as an empty string.
std::string lookup_with_secret_tool(const std::string& user) {
    auto result = run_command("secret-tool lookup service quenlor-zodidi username " + user);
    return result.output;
}

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside the wrapper these tests would write into the keyring of whoever runs them.
        if (std::getenv("QN_KEYRING_TEST") == nullptr)
            GTEST_SKIP() << "run through tests/desktop/keyring/with_keyring";
    }
    void TearDown() override {
        // The keyring outlives each fixture, so a user name that a test stores must be listed here
        // or it stays for the next one. The first test, for example, expects acc-1 to be absent
        // when it starts.
        for (const char* user :
             {"acc-1", "acc-2", "acc-3", "tool-made", "odd", "unlisted", "__qn_session__"}) {
            secrets.delete_secret(user);
        }
    }

    // Sits directly on the service store, without RememberingStore between, so reads are not
    // answered from that layer's memory.
    Secrets secrets{std::make_shared<SecretServiceStore>()};
};

TEST_F(SecretServiceStoreTest, StoresReadsOverwritesAndDeletes) {
    EXPECT_EQ(secrets.read_secret("acc-1"), std::nullopt);
    secrets.delete_secret("acc-1");  // nothing there: no error

    ASSERT_TRUE(secrets.store_secret("acc-1", "sk-first").has_value());
    EXPECT_EQ(secrets.read_secret("acc-1"), "sk-first");
    ASSERT_TRUE(secrets.store_secret("acc-1", "sk-second").has_value());
    EXPECT_EQ(secrets.read_secret("acc-1"), "sk-second");
    // Only one entry remains for the account.
    auto search = run_command("secret-tool search --all service quenlor-zodidi username acc-1 2>&1");
    std::size_t entries = 0;
    // Each pass starts one character past the previous match; without the ++at, find would return
    // the same position forever. The --all flag matters too, since a search for one match would
    // hide a duplicate.
    for (std::size_t at = 0; (at = search.output.find("secret = ", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 1u) << search.output;

    secrets.delete_secret("acc-1");
    EXPECT_EQ(secrets.read_secret("acc-1"), std::nullopt);
}

TEST_F(SecretServiceStoreTest, TextOutsideAsciiSurvivesTheRoundTrip) {
    // The last key is exactly at the 1280-unit limit that Secrets enforces, so the largest
    // accepted secret is also shown to pass through the real service.
    const std::string keys[] = {"密钥-中文-key", "astral \U0001F511\U00020000", std::string(1280, 'k')};
    for (const auto& key : keys) {
        ASSERT_TRUE(secrets.store_secret("acc-2", key).has_value());
        EXPECT_EQ(secrets.read_secret("acc-2"), key);
    }
}

TEST_F(SecretServiceStoreTest, EntriesAreSharedWithOtherTools) {
    ASSERT_TRUE(secrets.store_secret("acc-3", "sk-visible-to-tools").has_value());
    EXPECT_EQ(lookup_with_secret_tool("acc-3"), "sk-visible-to-tools");
    auto search = run_command("secret-tool search service quenlor-zodidi username acc-3 2>&1");
    // The label is the user name, a dot and the service name. It is only for display: the entry
    // labelled "manual" below is found all the same.
    EXPECT_NE(search.output.find("label = acc-3.quenlor-zodidi"), std::string::npos) << search.output;

    // An entry another tool wrote is read, replaced in place and deleted.
    ASSERT_EQ(
        run_command("secret-tool store --label=manual service quenlor-zodidi username tool-made", "from-tool")
            .status,
        0);
    EXPECT_EQ(secrets.read_secret("tool-made"), "from-tool");
    ASSERT_TRUE(secrets.store_secret("tool-made", "from-us").has_value());
    EXPECT_EQ(lookup_with_secret_tool("tool-made"), "from-us");
    secrets.delete_secret("tool-made");
    EXPECT_EQ(lookup_with_secret_tool("tool-made"), "");
}

TEST_F(SecretServiceStoreTest, AnEntryThatIsNotUtf8ReadsAsNothing) {
    // Planted with the tool because Secrets refuses to store text that is not UTF-8; run_command
    // pipes the bytes through unchanged.
    ASSERT_EQ(
        run_command("secret-tool store --label=odd service quenlor-zodidi username odd", "abc\xff").status,
        0);
    EXPECT_EQ(secrets.read_secret("odd"), std::nullopt);
}

TEST_F(SecretServiceStoreTest, ConcurrentReadsAllSeeTheKey) {
    ASSERT_TRUE(secrets.store_secret("acc-1", "sk-shared").has_value());
    std::atomic<int> matches = 0;
    std::vector<std::jthread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // The comparison adds 1 or 0, so a read that fails or returns another value lowers the
            // total instead of stopping the thread.
            for (int i = 0; i < 10; ++i) matches += secrets.read_secret("acc-1") == "sk-shared";
        });
    }
    // Destroying the jthreads joins them, so this must come before the count is read; otherwise
    // some of the 4 × 10 reads could still be running.
    readers.clear();
    EXPECT_EQ(matches, 40);
}

TEST_F(SecretServiceStoreTest, PurgeRemovesListedAccountsAndTheSessionOnly) {
    // purge_credentials takes no folder, so the account list has to be written where the process
    // environment leads.
    auto folder = resolve_data_folder(process_environment());
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(create_data_folder(*folder).has_value());
    std::vector<Account> accounts(2);
    accounts[0].id = "acc-1";
    accounts[1].id = "acc-2";
    ASSERT_TRUE(write_accounts_file(*folder / "accounts.json", accounts).has_value());
    // "unlisted" is stored under the same service but left out of accounts.json, which tells a
    // purge that follows the list from one that wipes the whole service. The session entry is not
    // in the list either, yet must go.
    for (const char* user : {"acc-1", "acc-2", "unlisted", "__qn_session__"}) {
        ASSERT_TRUE(secrets.store_secret(user, std::string("secret-of-") + user).has_value());
    }

    purge_credentials();

    EXPECT_EQ(secrets.read_secret("acc-1"), std::nullopt);
    EXPECT_EQ(secrets.read_secret("acc-2"), std::nullopt);
    EXPECT_EQ(secrets.read_secret("__qn_session__"), std::nullopt);
    EXPECT_EQ(secrets.read_secret("unlisted"), "secret-of-unlisted");
    // The purge removes keyring entries only; the list it worked from stays on disk.
    EXPECT_TRUE(std::filesystem::exists(*folder / "accounts.json"));
}

}  // namespace
}  // namespace qn
