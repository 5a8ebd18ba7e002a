// Tests of the accounts file: what it may hold and the texts of what it may not, its saved layout and mode,
// saves that fail without harm, and start-up keeping an unreadable file aside.
#include "core/records/accounts_store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/time/rfc3339.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so every test starts with its own folder
// in which accounts.json doesn't exist yet.
class AccountsStore : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the next call reads it. Binary mode keeps line ends as given.
    static void put(const fs::path& path, std::string_view content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string get(const fs::path& path) {
        // Reads the bytes unchanged. A file that can't be opened gives an empty string and no
        // error, so compare with non-empty text or check for existence separately.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Must stay the first member: the two paths below are initialized from it in order of
    // declaration, and it is destroyed after them.
    test::TemporaryFolder temporary_;
    const fs::path folder_ = temporary_.path();
    const fs::path path_ = folder_ / "accounts.json";
};

// Sets just the fields without which a record can't be read back; the others keep their defaults,
// which the layout test spells out, such as enabled true and margin 0.9.
Account account(std::string id) {
    Account a;
    a.id = std::move(id);
    a.provider_id = "groq";
    a.label = "Groq";
    a.base_url = "https://api.groq.com/openai/v1";
    a.added_at = parse_rfc3339("2025-03-01T00:00:00Z").value();
    return a;
}

TEST_F(AccountsStore, MissingFileIsAnEmptyList) {
    auto accounts = read_accounts_file(path_);
    ASSERT_TRUE(accounts);
    EXPECT_TRUE(accounts->empty());
    // A missing folder is treated like a missing file, so a first start needs no preparation. An
    // empty file is different: it exists but holds no JSON value, and reading it is an error.
    auto in_missing_folder = read_accounts_file(folder_ / "nowhere" / "accounts.json");
    ASSERT_TRUE(in_missing_folder);
    EXPECT_TRUE(in_missing_folder->empty());
}

TEST_F(AccountsStore, WhatTheFileMayHold) {
    for (std::string_view ok : {"[]", "[]\n", " \t\r\n[ ]  \n"}) {
        put(path_, ok);
        auto accounts = read_accounts_file(path_);
        ASSERT_TRUE(accounts) << ok;
        EXPECT_TRUE(accounts->empty());
    }
    const struct {
        std::string_view content;
        std::string_view error;
    } bad[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
        {"[]x", "trailing characters at line 1 column 3"},
        {"[]\n\f", "trailing characters at line 2 column 1"},
        {"[{\"id\":1}]", "invalid type: integer `1`, expected a string at line 1 column 8"},
    };
    for (const auto& b : bad) {
        put(path_, b.content);
        auto accounts = read_accounts_file(path_);
        ASSERT_FALSE(accounts) << b.content;
        EXPECT_EQ(accounts.error(), b.error);
    }
    // A folder under the file's name makes reading fail for a reason other than absence. That must
    // come back as the system's error text and not as an empty list, or a later save could replace
    // accounts that were merely unreadable.
    fs::remove(path_);
    fs::create_directory(path_);
    auto unreadable = read_accounts_file(path_);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), std::error_code(EISDIR, std::system_category()).message());
}

TEST_F(AccountsStore, SavedLayout) {
    ASSERT_TRUE(write_accounts_file(path_, {}));
    EXPECT_EQ(get(path_), "[]");

    ASSERT_TRUE(write_accounts_file(path_, std::vector<Account>{account("groq")}));
    EXPECT_EQ(get(path_),
              "[\n"
              "  {\n"
              "    \"id\": \"groq\",\n"
              "    \"provider_id\": \"groq\",\n"
              "    \"label\": \"Groq\",\n"
              "    \"base_url\": \"https://api.groq.com/openai/v1\",\n"
              "    \"enabled\": true,\n"
              "    \"margin\": 0.9,\n"
              "    \"limits\": [],\n"
              "    \"added_at\": \"2025-03-01T00:00:00Z\",\n"
              "    \"anthropic_base_url\": null,\n"
              "    \"model_suffix\": null,\n"
              "    \"models\": [],\n"
              "    \"quota_headers\": [],\n"
              "    \"quota_api\": null\n"
              "  }\n"
              "]");
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask removes the file-type bits from the mode. What remains must be read and write for
    // the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Saving writes a temporary file and renames it over the target, so after a success nothing
    // may be left at the temporary path.
    EXPECT_FALSE(fs::exists(accounts_temp_path(path_)));
}

TEST_F(AccountsStore, SaveThenReadGivesTheSameListInOrder) {
    // The ids are deliberately not in alphabetical order, so a save or a read that sorted them
    // would fail the comparison.
    std::vector<Account> accounts{account("groq"), account("groq-2"), account("aaa")};
    accounts[1].enabled = false;
    accounts[1].limits = {
        Limit{Unit::tokens, 9e5, 1e6, Window{Window::Calendar{Period::month, 0, 0, "UTC"}}, "m"}};
    accounts[2].label = "\xE9\x98\xBF\xE9\x87\x8C \"quoted\"\n";
    ASSERT_TRUE(write_accounts_file(path_, accounts));
    auto back = read_accounts_file(path_);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, accounts);
}

TEST_F(AccountsStore, SaveIntoAMissingFolderFailsAndCreatesNothing) {
    const fs::path nowhere = folder_ / "missing" / "accounts.json";
    auto saved = write_accounts_file(nowhere, std::vector<Account>{account("groq")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), std::error_code(ENOENT, std::system_category()).message());
    // The parent folder isn't created on the way; making it beforehand is up to the caller.
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(AccountsStore, FailedWriteLeavesTheOldFileUntouched) {
    put(path_, "[]");
    fs::create_directory(accounts_temp_path(path_));  // the temporary file cannot be opened
    // The save fails at its first step, before the target is touched, so the old content must
    // still be there in full.
    ASSERT_FALSE(write_accounts_file(path_, std::vector<Account>{account("groq")}));
    EXPECT_EQ(get(path_), "[]");
}

TEST_F(AccountsStore, FailedRenameKeepsTheTemporaryFileAndTheOldTarget) {
    // A folder that is not empty cannot be replaced by a file.
    fs::create_directory(path_);
    put(path_ / "inside", "old");
    const std::vector<Account> accounts{account("groq")};
    // Here the temporary file is written completely and just the rename fails, because the target
    // is a folder. The new list then survives in the temporary file, which is why it is compared
    // with the full file text.
    auto saved = write_accounts_file(path_, accounts);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), std::error_code(EISDIR, std::system_category()).message());
    EXPECT_EQ(get(path_ / "inside"), "old");
    EXPECT_EQ(get(accounts_temp_path(path_)), accounts_file_text(accounts));

    // The next successful save overwrites the temporary file and renames it away.
    fs::remove_all(path_);
    // Works once the folder is out of the way, and the leftover temporary file doesn't block it.
    ASSERT_TRUE(write_accounts_file(path_, accounts));
    EXPECT_FALSE(fs::exists(accounts_temp_path(path_)));
    EXPECT_EQ(get(path_), accounts_file_text(accounts));
}

TEST_F(AccountsStore, StartUpKeepsAnUnreadableFileAside) {
    // No file means no accounts and no problem to report, which is the normal first start.
    auto none = load_accounts_at_startup(path_);
    EXPECT_TRUE(none.accounts.empty());
    EXPECT_FALSE(none.problem);

    ASSERT_TRUE(write_accounts_file(path_, std::vector<Account>{account("groq")}));
    auto good = load_accounts_at_startup(path_);
    ASSERT_EQ(good.accounts.size(), 1u);
    EXPECT_FALSE(good.problem);

    // The text breaks off after 13 characters, inside the object, which is the column the error
    // names.
    put(path_, "[{\"id\":\"groq\"");
    auto broken = load_accounts_at_startup(path_);
    EXPECT_TRUE(broken.accounts.empty());
    ASSERT_TRUE(broken.problem);
    EXPECT_EQ(*broken.problem, "EOF while parsing an object at line 1 column 13");
    EXPECT_EQ(broken.kept_as, folder_ / "accounts.json.broken");
    // The damaged file is moved, not copied. With its old name free, the next save can't overwrite
    // what might still be recovered from it.
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(get(folder_ / "accounts.json.broken"), "[{\"id\":\"groq\"");

    // The next save starts a new file; the damaged one stays where it was put.
    ASSERT_TRUE(write_accounts_file(path_, {}));
    EXPECT_EQ(get(folder_ / "accounts.json.broken"), "[{\"id\":\"groq\"");

    // A file damaged at a later start-up goes beside the first, not over it.
    put(path_, "not json");
    // The plain .broken name is taken, so numbering goes on from 2, then 3. Each start-up moves
    // the file away, which lets the next put create it anew.
    EXPECT_EQ(load_accounts_at_startup(path_).kept_as, folder_ / "accounts.json.broken.2");
    put(path_, "still not json");
    EXPECT_EQ(load_accounts_at_startup(path_).kept_as, folder_ / "accounts.json.broken.3");
    // All three damaged files are read again at the end, to show that no later start-up replaced
    // an earlier one.
    EXPECT_EQ(get(folder_ / "accounts.json.broken"), "[{\"id\":\"groq\"");
    EXPECT_EQ(get(folder_ / "accounts.json.broken.2"), "not json");
    EXPECT_EQ(get(folder_ / "accounts.json.broken.3"), "still not json");
}

}  // namespace
}  // namespace qn
