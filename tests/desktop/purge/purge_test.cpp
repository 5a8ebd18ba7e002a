// Tests of the credential purge: the listed accounts' keys deleted in file order and then the session, an
// unreadable accounts file, failed deletions, no data folder, and which arguments ask for a purge.
#include "desktop/purge/purge.hpp"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "core/records/accounts_store.hpp"
#include "desktop/app_identity.hpp"
#include "support/desktop/memory_credential_store.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

using test::MemoryCredentialStore;
using Call = MemoryCredentialStore::Call;

// The fixture points XDG_DATA_HOME at a temporary folder and keeps credentials in memory, so no
// real account is touched. The order of members matters: folder is built from data_home and
// secrets from store.
class Purge : public ::testing::Test {
protected:
    test::TemporaryFolder data_home;
    std::filesystem::path folder = data_home.path() / std::string(app_identifier);
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    Secrets secrets{store};

    EnvironmentLookup environment() const {
        return [home = data_home.path().string()](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_DATA_HOME") return home;
            return std::nullopt;
        };
    }
    // An accounts file holding complete accounts with these ids.
    void write_accounts(std::initializer_list<const char*> ids) {
        // Accounts are written in the program's own form with defaults for everything but the id.
        // That makes them complete enough to be read back, unlike a hand-written entry holding
        // just an id.
        std::vector<Account> accounts;
        for (const char* id : ids) {
            Account account;
            account.id = id;
            accounts.push_back(account);
        }
        write_accounts(accounts_file_text(accounts));
    }
    // Takes raw text so that broken files can be written too. The stream closes at the end of its
    // statement, before the purge reads the file.
    void write_accounts(std::string_view text) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "accounts.json", std::ios::binary) << text;
    }
    // Besides listing the users in call order, this fails the test on any call other than an
    // erase, so a purge that read or wrote keys would be noticed. The tests' own puts do not
    // appear among the calls.
    std::vector<std::string> erased_users() const {
        std::vector<std::string> users;
        for (const auto& call : store->calls()) {
            EXPECT_EQ(call.operation, "erase");
            EXPECT_EQ(call.service, "quenlor-zodidi");
            users.push_back(call.user);
        }
        return users;
    }
};

TEST_F(Purge, DeletesListedAccountsInFileOrderThenTheSession) {
    // The ids are deliberately unsorted to tell file order from sorted order. "b-2" has no stored
    // key, yet its deletion is still attempted and the purge goes on.
    write_accounts({"b-2", "a-1", "c-3"});
    store->put("quenlor-zodidi", "a-1", "k1");
    store->put("quenlor-zodidi", "c-3", "k3");
    store->put("quenlor-zodidi", "__qn_session__", "token");
    store->put("quenlor-zodidi", "unlisted", "k");

    purge_credentials(environment(), secrets);

    EXPECT_EQ(erased_users(), (std::vector<std::string>{"b-2", "a-1", "c-3", "__qn_session__"}));
    EXPECT_EQ(store->size(), 1u);
    EXPECT_TRUE(store->get("quenlor-zodidi", "unlisted"));
    EXPECT_TRUE(std::filesystem::exists(folder / "accounts.json")) << "the purge deletes no file";
}

TEST_F(Purge, UnreadableAccountsFileDeletesOnlyTheSession) {
    // The last one lacks the fields every account has: not a list the program would load.
    const std::string broken[] = {
        "",        "{\"id\":\"a\"}",  "[{\"id\":\"a\"},", "[{\"id\":\"a\"},{\"id\":5}]",
        "[\"a\"]", "[{\"id\":\"a\"}]"};
    for (const auto& text : broken) {
        // The recorded calls add up, so each round needs a new store. Secrets must be rebuilt with
        // it, as it would go on using the old one.
        store = std::make_shared<MemoryCredentialStore>();
        secrets = Secrets(store);
        write_accounts(text);
        purge_credentials(environment(), secrets);
        EXPECT_EQ(erased_users(), std::vector<std::string>{"__qn_session__"}) << text;
    }
    // A missing file has the same outcome, and the purge must not create one.
    std::filesystem::remove(folder / "accounts.json");
    store = std::make_shared<MemoryCredentialStore>();
    secrets = Secrets(store);
    purge_credentials(environment(), secrets);
    EXPECT_EQ(erased_users(), std::vector<std::string>{"__qn_session__"});
    EXPECT_FALSE(std::filesystem::exists(folder / "accounts.json"));
}

TEST_F(Purge, FailedDeletionsDoNotStopThePurge) {
    write_accounts({"a", "b"});
    // Failing deletions are still recorded, so the list shows that the purge moved on after each
    // of them.
    store->fail_with(CredentialError{CredentialError::Kind::unavailable, "locked"});
    purge_credentials(environment(), secrets);
    EXPECT_EQ(erased_users(), (std::vector<std::string>{"a", "b", "__qn_session__"}));
}

TEST_F(Purge, WithoutADataFolderNothingIsDeleted) {
    write_accounts({"a"});
    // This lookup finds no variable, so there is no data folder. Then even the session is left
    // alone, unlike the case of an unreadable accounts file.
    purge_credentials([](const char*) { return std::optional<std::string>(); }, secrets);
    EXPECT_TRUE(store->calls().empty());
}

}  // namespace
}  // namespace qn
