// Tests of the page's account commands: listing, moving, margins, switching and removing accounts (saved or
// not), the ledger views, the model lists and the usage rows.
#include "desktop/commands/account_commands.hpp"

#include <future>
#include <limits>

#include <gtest/gtest.h>

#include "core/ledger/ledger.hpp"
#include "core/records/account_json.hpp"
#include "desktop/accounts/save_accounts.hpp"
#include "desktop/io_error_text.hpp"
#include "support/desktop/app_fixture.hpp"
#include "support/fake_upstream.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

// Calls the account commands by name and then compares the three places the account list lives:
// the state in memory, accounts.json on disk and the gateway's own list. A change goes through
// them in that order, so a failed save leaves the new value in memory while the file and the
// gateway keep the old one. The tests start from three accounts, two of them sharing a provider,
// and address them by index. The later tests add ledger rows, stored keys or model lists to see
// what a command reads or removes.
class AccountCommandsTest : public AppFixture {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the gateway cannot collide with another
        // process that is listening.
        write_settings(0);
        // The order matters: tests read openrouter as index 0, openrouter-2 as 1 and nvidia-nim as
        // 2. The files must exist before start(), which loads them.
        write_accounts({account_of("openrouter", "openrouter"), account_of("openrouter-2", "openrouter"),
                        account_of("nvidia-nim", "nvidia-nim")});
        start();
    }

    // Deleting the file first is what makes a later file_written() prove a save, since the file
    // from SetUp would otherwise still be there.
    void forget_file() { std::filesystem::remove(data_dir() / "accounts.json"); }
    bool file_written() const { return std::filesystem::exists(data_dir() / "accounts.json"); }
    // The next save cannot replace accounts.json: its temporary file's place is taken by a folder.
    void block_saves() { std::filesystem::create_directory(data_dir() / "accounts.json.tmp"); }
};

TEST_F(AccountCommandsTest, ListsTheAccountsAsTheirRecordWriterWritesThem) {
    std::string expected = "[";
    for (std::size_t i = 0; i < state_->accounts.size(); ++i) {
        if (i > 0) expected += ",";
        write_account(expected, state_->accounts[i]);
    }
    expected += "]";
    // Both sides are parsed JSON, so values and the order of the accounts are compared, but not
    // the order of members inside one account.
    EXPECT_EQ(call("list_accounts").value(), json::parse(expected));
}

TEST_F(AccountCommandsTest, MoveSwapsWithTheClampedNeighbourAndAlwaysSavesAKnownAccount) {
    struct Case {
        std::string id;
        std::int32_t delta;
        std::vector<std::string> order;
        bool saved;
    };
    // The rows run on one list and build on each other, so their order matters. In the first,
    // openrouter goes from index 0 to 0 + 2 = 2 and swaps with nvidia-nim, while openrouter-2
    // stays in the middle. At an end the target is clamped, so index 0 with -1 stays 0. The
    // extreme deltas check the sum as well: 2 plus the largest 32-bit value does not fit in 32
    // bits. The last id differs in case and so names no account.
    const std::vector<Case> cases = {
        {"openrouter", 2, {"nvidia-nim", "openrouter-2", "openrouter"}, true},
        {"nvidia-nim", -1, {"nvidia-nim", "openrouter-2", "openrouter"}, true},
        {"openrouter", 1, {"nvidia-nim", "openrouter-2", "openrouter"}, true},
        {"openrouter",
         std::numeric_limits<std::int32_t>::min(),
         {"openrouter", "openrouter-2", "nvidia-nim"},
         true},
        {"nvidia-nim",
         std::numeric_limits<std::int32_t>::max(),
         {"openrouter", "openrouter-2", "nvidia-nim"},
         true},
        {"openrouter-2", 0, {"openrouter", "openrouter-2", "nvidia-nim"}, true},
        {"OpenRouter", 1, {"openrouter", "openrouter-2", "nvidia-nim"}, false},
    };
    for (const auto& c : cases) {
        forget_file();
        // A default-built json is null, the reply of a command without a result, and an unknown id
        // gets it too. value() throws on a failed command, which fails the test.
        EXPECT_EQ(call("move_account", {{"id", c.id}, {"delta", c.delta}}).value(), json()) << c.id;
        EXPECT_EQ(ids(), c.order) << c.id << " " << c.delta;
        EXPECT_EQ(file_written(), c.saved) << c.id;
        // After an unknown id there is no file to read, because forget_file() removed it and the
        // move saved nothing.
        if (c.saved) {
            EXPECT_EQ(file_ids(), c.order);
            EXPECT_EQ(gateway_ids(), c.order);
        }
    }
}

TEST_F(AccountCommandsTest, MarginIsClampedAndReDerivesTheLimits) {
    struct Case {
        double margin;
        double stored;
    };
    // The accepted range is 0.05 to 1.0: 0.01 is raised to 0.05, 1.5 is lowered to 1.0 and 0.8
    // passes unchanged.
    for (const auto& c : {Case{0.01, 0.05}, Case{1.5, 1.0}, Case{0.8, 0.8}}) {
        ASSERT_TRUE(call("set_margin", {{"id", "openrouter"}, {"margin", c.margin}}).has_value());
        const auto* provider = find_provider(builtin_catalog(), "openrouter");
        // A fresh account built with the clamped margin gives the limits to expect. Its other
        // fields, such as the id "x", are not compared.
        const auto expected = new_account("x", *provider, std::nullopt, c.stored).value();
        EXPECT_EQ(state_->accounts[0].margin, c.stored);
        EXPECT_EQ(state_->accounts[0].limits, expected.limits) << c.margin;
        EXPECT_EQ(read_accounts_file(data_dir() / "accounts.json").value()[0], state_->accounts[0]);
    }
    // openrouter-2 has the same provider, so its unchanged 0.9 shows that the margin is set by
    // account id and not by provider.
    EXPECT_EQ(state_->accounts[1].margin, 0.9);
}

TEST_F(AccountCommandsTest, MarginOfAnAccountWhoseProviderLeftTheCatalogChangesOnlyTheMargin) {
    {
        // The inner block ends the lock before the command is called, so the test does not hold
        // the catalog while the command may need it.
        std::scoped_lock lock(state_->catalog_lock);
        std::erase_if(state_->catalog.providers, [](const Provider& p) { return p.id == "nvidia-nim"; });
    }
    const auto before = state_->accounts[2];
    ASSERT_TRUE(call("set_margin", {{"id", "nvidia-nim"}, {"margin", 0.5}}).has_value());
    // Comparing the whole record shows that the old limits survive when there is no provider to
    // derive them from.
    auto expected = before;
    expected.margin = 0.5;
    EXPECT_EQ(state_->accounts[2], expected);
}

TEST_F(AccountCommandsTest, AFailedSaveKeepsTheChangeInMemoryAndTellsTheGatewayNothing) {
    block_saves();
    const auto reply = call("set_enabled", {{"id", "openrouter"}, {"enabled", false}});
    ASSERT_FALSE(reply.has_value());
    // The system's message with its code, as every other file error reads.
    EXPECT_EQ(reply.error(), io_error_text(std::make_error_code(std::errc::is_a_directory))) << reply.error();
    // list_accounts shows the state in memory, where the account is already disabled, while the
    // gateway and the file below still have it enabled.
    EXPECT_FALSE(call("list_accounts").value()[0]["enabled"].get<bool>());
    EXPECT_TRUE((*state_->gateway->accounts())[0].enabled);
    EXPECT_TRUE(read_accounts_file(data_dir() / "accounts.json").value()[0].enabled);

    EXPECT_FALSE(call("move_account", {{"id", "openrouter"}, {"delta", 1}}).has_value());
    EXPECT_EQ(gateway_ids(), (std::vector<std::string>{"openrouter", "openrouter-2", "nvidia-nim"}));

    // The next successful save carries every change made meanwhile.
    std::filesystem::remove(data_dir() / "accounts.json.tmp");
    // The id matches nothing, yet the command saves and publishes the whole list. That carries
    // both pending changes: openrouter has moved from index 0 to 1 and is disabled there.
    ASSERT_TRUE(call("set_enabled", {{"id", "nobody"}, {"enabled", true}}).has_value());
    EXPECT_EQ(gateway_ids(), (std::vector<std::string>{"openrouter-2", "openrouter", "nvidia-nim"}));
    EXPECT_FALSE((*state_->gateway->accounts())[1].enabled);
}

TEST_F(AccountCommandsTest, UnknownIdsStillRewriteTheUnchangedList) {
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, json>>{{"set_enabled", {{"id", "nobody"}, {"enabled", false}}},
                                                   {"set_margin", {{"id", "nobody"}, {"margin", 0.3}}},
                                                   {"remove_account", {{"id", "nobody"}}}}) {
        forget_file();
        EXPECT_EQ(call(name, args).value(), json()) << name;
        EXPECT_TRUE(file_written()) << name;
        EXPECT_EQ(file_ids(), (std::vector<std::string>{"openrouter", "openrouter-2", "nvidia-nim"}));
    }
}

TEST_F(AccountCommandsTest, RemoveDeletesTheKeyOfAnExistingAccountOnlyAndForgetsItsUsage) {
    // The session token is kept under the same service name as the account keys, so a removal that
    // trusted any id could delete it. "ghost" has a key and a ledger row but no account.
    credentials_->put("quenlor-zodidi", "openrouter-2", "sk-or-secret");
    credentials_->put("quenlor-zodidi", "__qn_session__", "session-token");
    credentials_->put("quenlor-zodidi", "ghost", "left-behind");
    auto& ledger = state_->gateway->ledger();
    const auto now = UtcTime::now();
    for (const auto* id : {"openrouter-2", "openrouter-2", "ghost", "openrouter"}) {
        ASSERT_TRUE(ledger_begin(ledger, id, "m", now).has_value());
    }
    // Counting from the epoch takes in each row written above, so a count of 0 means the rows are
    // gone and not just outside the window.
    const auto since = UtcTime::from_unix_millis(0);

    EXPECT_EQ(call("remove_account", {{"id", "openrouter-2"}}).value(), json());
    EXPECT_EQ(ids(), (std::vector<std::string>{"openrouter", "nvidia-nim"}));
    EXPECT_EQ(file_ids(), ids());
    EXPECT_EQ(gateway_ids(), ids());
    EXPECT_FALSE(credentials_->get("quenlor-zodidi", "openrouter-2").has_value());
    EXPECT_EQ(ledger_window_usage(ledger, "openrouter-2", since).value().requests, 0);
    EXPECT_EQ(ledger_window_usage(ledger, "openrouter", since).value().requests, 1);

    // Ids no account has never reach the credential store, whatever they name.
    EXPECT_EQ(call("remove_account", {{"id", "__qn_session__"}}).value(), json());
    EXPECT_EQ(call("remove_account", {{"id", "ghost"}}).value(), json());
    EXPECT_EQ(credentials_->get("quenlor-zodidi", "__qn_session__"), "session-token");
    EXPECT_EQ(credentials_->get("quenlor-zodidi", "ghost"), "left-behind");
    // Usage is forgotten even for an id without an account: the one row of "ghost" is gone
    // although its key was kept.
    EXPECT_EQ(ledger_window_usage(ledger, "ghost", since).value().requests, 0);

    // An account whose key was never stored goes as well.
    EXPECT_EQ(call("remove_account", {{"id", "nvidia-nim"}}).value(), json());
    EXPECT_EQ(ids(), (std::vector<std::string>{"openrouter"}));
}

TEST_F(AccountCommandsTest, RemoveTakesTheAccountOutOfTheGatewayBeforeItForgetsItsUsage) {
    // While the ledger is held, the removal can get no further than forgetting the account's rows; by then
    // the gateway must no longer list it, or a quota probe ending in between could leave a block behind
    // for the next account that takes the id.
    std::future<std::expected<json, std::string>> removal;
    bool published_first = false;
    // The future is declared outside the callback because the destructor of a future from
    // std::async waits for its task. Inside, it would wait for a removal that needs the ledger
    // this thread still holds.
    state_->gateway->ledger().with_connection([&](auto&) {
        // The removal needs its own thread, since calling it here would make this thread wait for
        // the ledger it holds itself.
        removal = std::async(std::launch::async,
                             [this] { return call("remove_account", {{"id", "openrouter-2"}}); });
        published_first = test::FakeUpstream::wait_until(
            [this] { return state_->gateway->account("openrouter-2") == nullptr; }, std::chrono::seconds(2));
    });
    EXPECT_TRUE(published_first);
    // The result is fetched after the callback has returned and released the ledger, for the
    // removal cannot finish earlier.
    EXPECT_EQ(removal.get().value(), json());
    EXPECT_EQ(gateway_ids(), (std::vector<std::string>{"openrouter", "nvidia-nim"}));
}

TEST_F(AccountCommandsTest, LedgerViewsAreBoundedAndNewestFirst) {
    EXPECT_EQ(call("hourly_usage").value(), json(std::vector<int>(24, 0)));
    EXPECT_EQ(call("recent_requests", {{"limit", 10}}).value(), json::array());
    auto& ledger = state_->gateway->ledger();
    const auto now = UtcTime::now();
    // The rows get the times now - 3, now - 2 and now - 1 milliseconds, so they are distinct and
    // model-2 is the newest.
    for (int i = 0; i < 3; ++i) {
        const auto row = ledger_begin(ledger, "openrouter", "model-" + std::to_string(i),
                                      UtcTime::from_unix_millis(now.unix_millis() - 3 + i));
        ASSERT_TRUE(row.has_value());
        ASSERT_TRUE(ledger_finish(ledger, *row, 200, 10, 5).has_value());
    }
    const auto recent = call("recent_requests", {{"limit", 1000}}).value();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0]["model"], "model-2");
    EXPECT_EQ(recent[0]["status"], 200);
    // A limit of 0 means no rows, not an unlimited number.
    EXPECT_EQ(call("recent_requests", {{"limit", 0}}).value(), json::array());
    const auto hours = call("hourly_usage").value();
    ASSERT_EQ(hours.size(), 24u);
    // The 24 slots run from oldest to newest, so rows a few milliseconds old count in the last
    // one.
    EXPECT_EQ(hours[23], 3);
}

TEST_F(AccountCommandsTest, ListsModelsOfEnabledAccounts) {
    {
        std::scoped_lock lock(state_->accounts_lock);
        state_->accounts[0].models = {"b-model:free", "a-model:free", "paid-model"};
        state_->accounts[2].models = {"a-model:free"};
        ASSERT_TRUE(save_accounts(*state_, state_->accounts).has_value());
    }
    // Models come sorted by id, one entry for each, with the accounts offering it in list order.
    // paid-model, which lacks the ":free" ending, is left out.
    EXPECT_EQ(call("list_models").value(),
              json::parse(R"([{"id":"a-model:free","accounts":["openrouter","nvidia-nim"]},
                              {"id":"b-model:free","accounts":["openrouter"]}])"));
}

TEST_F(AccountCommandsTest, UsageFollowsTheGatewaysListInItsOrder) {
    const auto rows = call("usage").value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["account_id"], "openrouter");
    EXPECT_EQ(rows[2]["account_id"], "nvidia-nim");
    EXPECT_EQ(rows[0]["today_requests"], 0);
    // This is true although no key is stored for openrouter, so it does not promise that
    // check_remote has something to probe.
    EXPECT_TRUE(rows[0]["remote_supported"].get<bool>());
    EXPECT_TRUE(call("routed_models").value().is_array());
}

TEST_F(AccountCommandsTest, CheckRemoteRepliesNullWhenThereIsNothingToProbe) {
    // nvidia-nim has no quota address; openrouter has one but no stored key; "nobody" is no account.
    for (const auto* id : {"nvidia-nim", "openrouter", "nobody"}) {
        EXPECT_EQ(call("check_remote", {{"id", id}}).value(), json()) << id;
    }
}

}  // namespace
}  // namespace qn::test
