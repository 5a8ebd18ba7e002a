// Tests of the command dispatcher: the commands it knows and where each runs, arguments refused before any
// body runs, optional and extra members, web links only for the opener, and calls before start-up.
#include "desktop/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include "support/desktop/app_fixture.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

// Sends commands through the dispatcher and checks what it settles around their bodies: whether a
// name is known, where the command runs, and whether its arguments have the right shape. Refusals
// are compared word for word, because the page receives that text, and the files and the opener
// are checked to be untouched. The fixture tests run on a started state with two accounts and an
// opener that records links. The last test uses a bare dispatcher to see what a command gets
// before start-up.
class DispatcherTest : public AppFixture {
protected:
    void SetUp() override {
        write_settings(0);
        write_accounts({account_of("openrouter", "openrouter"), account_of("nvidia-nim", "nvidia-nim")});
        start();
    }
};

TEST_F(DispatcherTest, KnowsTheTwentyNineCommandsAndWhereEachRuns) {
    // The two lists hold 14 and 15 names, which makes the 29. A new command has to be added to one
    // of them by hand, since nothing here counts the dispatcher's own commands.
    const std::vector<std::string> local = {
        "app_info",        "gateway_info", "set_api_key",    "list_accounts", "set_enabled",
        "set_margin",      "move_account", "remove_account", "usage",         "hourly_usage",
        "recent_requests", "list_models",  "routed_models",  "open_url"};
    const std::vector<std::string> runtime = {
        "set_port",       "add_account",      "test_account",       "refresh_models", "check_remote",
        "get_catalog",    "get_model_square", "connect_openrouter", "account_status", "account_send_code",
        "account_verify", "account_github",   "account_logout",     "submit_entry",   "my_submissions"};
    for (const auto& name : local) {
        EXPECT_TRUE(CommandDispatcher::knows(name)) << name;
        EXPECT_FALSE(CommandDispatcher::runs_on_runtime(name)) << name;
    }
    for (const auto& name : runtime) {
        EXPECT_TRUE(CommandDispatcher::knows(name)) << name;
        EXPECT_TRUE(CommandDispatcher::runs_on_runtime(name)) << name;
    }
    // Names are matched with their case, and the message repeats the name as it was sent. An empty
    // name therefore leaves two spaces in a row.
    EXPECT_EQ(call("App_Info").error(), "Command App_Info not found");
    EXPECT_EQ(call("").error(), "Command  not found");
}

// Arguments are refused before the body runs: none of these calls changes anything.
TEST_F(DispatcherTest, RefusesMissingAndMistypedArguments) {
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    // There are three kinds of refusal. An integer outside the range is an "invalid value": 70000
    // is above the u16 limit of 65535, and 2147483648 is one above the largest i32. A wrong JSON
    // kind is an "invalid type", even for the text "2000" or the fraction 1.5. An absent member is
    // a "missing required key". Names must match exactly, so provider_id does not stand in for
    // providerId, which is reported as missing.
    const std::vector<Case> cases = {
        {"set_port",
         {{"port", 70000}},
         "invalid args `port` for command `set_port`: invalid value: integer `70000`, expected u16"},
        {"set_port",
         {{"port", -1}},
         "invalid args `port` for command `set_port`: invalid value: integer `-1`, expected u16"},
        {"set_port",
         {{"port", "2000"}},
         "invalid args `port` for command `set_port`: invalid type: string \"2000\", expected u16"},
        {"set_port", json::object(),
         "invalid args `port` for command `set_port`: command set_port missing required key port"},
        {"recent_requests",
         {{"limit", -1}},
         "invalid args `limit` for command `recent_requests`: invalid value: integer `-1`, expected u32"},
        {"move_account",
         {{"id", "openrouter"}, {"delta", 2147483648LL}},
         "invalid args `delta` for command `move_account`: invalid value: integer `2147483648`, expected "
         "i32"},
        {"move_account",
         {{"id", "openrouter"}, {"delta", 1.5}},
         "invalid args `delta` for command `move_account`: invalid type: floating point `1.5`, expected i32"},
        {"set_enabled",
         {{"id", "openrouter"}, {"enabled", "true"}},
         "invalid args `enabled` for command `set_enabled`: invalid type: string \"true\", expected a "
         "boolean"},
        {"set_enabled",
         {{"enabled", false}},
         "invalid args `id` for command `set_enabled`: command set_enabled missing required key id"},
        {"set_margin",
         {{"id", "openrouter"}, {"margin", nullptr}},
         "invalid args `margin` for command `set_margin`: invalid type: null, expected f64"},
        {"remove_account",
         {{"id", 7}},
         "invalid args `id` for command `remove_account`: invalid type: integer `7`, expected a string"},
        {"add_account",
         {{"providerId", "openrouter"}},
         "invalid args `key` for command `add_account`: command add_account missing required key key"},
        {"add_account",
         {{"provider_id", "openrouter"}, {"key", "k"}},
         "invalid args `providerId` for command `add_account`: command add_account missing required key "
         "providerId"},
        {"add_account",
         {{"providerId", "openrouter"}, {"key", "k"}, {"baseUrl", false}},
         "invalid args `baseUrl` for command `add_account`: invalid type: boolean `false`, expected a "
         "string"},
        {"set_api_key",
         {{"key", json::array()}},
         "invalid args `key` for command `set_api_key`: invalid type: sequence, expected a string"},
        {"get_catalog", json::object(),
         "invalid args `refresh` for command `get_catalog`: command get_catalog missing required key "
         "refresh"},
        {"submit_entry", json::object(),
         "invalid args `entry` for command `submit_entry`: command submit_entry missing required key entry"},
        {"account_verify",
         {{"email", "a@b.c"}},
         "invalid args `code` for command `account_verify`: command account_verify missing required key "
         "code"},
        {"open_url",
         {{"url", json::object()}},
         "invalid args `url` for command `open_url`: invalid type: map, expected a string"},
    };
    // These copies are taken before the loop, so one comparison at the end covers the whole table.
    const auto accounts_before = read_file("accounts.json");
    const auto settings_before = read_file("settings.json");
    for (const auto& c : cases) {
        const auto result = call(c.command, c.args);
        // The loop must stop on an unexpected success, because error() on a result that holds a
        // value is undefined.
        ASSERT_FALSE(result.has_value()) << c.command << " " << c.args.dump();
        EXPECT_EQ(result.error(), c.error) << c.args.dump();
    }
    EXPECT_EQ(read_file("accounts.json"), accounts_before);
    EXPECT_EQ(read_file("settings.json"), settings_before);
    // The table has an open_url row too, so the opener must not have been reached either.
    EXPECT_TRUE(opener_->opened.empty());
}

TEST_F(DispatcherTest, IgnoresExtraMembersAndReadsNullOptionalsAsNone) {
    ASSERT_TRUE(call("set_enabled", {{"id", "openrouter"}, {"enabled", false}, {"unused", "x"}}).has_value());
    EXPECT_FALSE(call("list_accounts").value()[0]["enabled"].get<bool>());

    const auto with_null = call("set_api_key", {{"key", nullptr}});
    ASSERT_TRUE(with_null.has_value());
    // A null key counts as no key, so one is generated: "qn-" and 36 hex digits make 39
    // characters.
    EXPECT_EQ((*with_null)["api_key"].get<std::string>().size(), 39u);
    const auto absent = call("set_api_key");
    ASSERT_TRUE(absent.has_value());
    // Each call without a key generates a new one, so the two replies must differ.
    EXPECT_NE((*absent)["api_key"], (*with_null)["api_key"]);

    // An integer margin is a number like any other.
    ASSERT_TRUE(call("set_margin", {{"id", "openrouter"}, {"margin", 1}}).has_value());
    EXPECT_EQ(call("list_accounts").value()[0]["margin"], 1.0);
}

TEST_F(DispatcherTest, OpensOnlyWebLinksThroughTheOpener) {
    // The check looks at the start of the text as it stands, without trimming or changing case, so
    // even an https address is refused when it is in capitals or follows a space.
    for (const std::string url :
         {"HTTPS://example.com", " https://example.com", "file:///etc/passwd", "javascript:alert(1)"}) {
        EXPECT_EQ(call("open_url", {{"url", url}}).error(), "只允许打开网页链接") << url;
    }
    EXPECT_TRUE(opener_->opened.empty());
    EXPECT_EQ(call("open_url", {{"url", "http://"}}).value(), json());
    EXPECT_EQ(call("open_url", {{"url", "https://example.com/a?b"}}).value(), json());
    EXPECT_EQ(opener_->opened, (std::vector<std::string>{"http://", "https://example.com/a?b"}));
    // Once failure is set the opener reports that text, and the command must pass it on as its own
    // error.
    opener_->failure = "no browser";
    EXPECT_EQ(call("open_url", {{"url", "https://example.com"}}).error(), "no browser");
}

TEST_F(DispatcherTest, AddAccountReadsAnAbsentOrNullBaseAddressAsNone) {
    // This provider is refused by the body of the command. Getting that refusal for both forms
    // proves that an absent and a null baseUrl passed the argument check.
    for (const json& args : {json{{"providerId", "agnes-ai"}, {"key", "sk-test"}},
                             json{{"providerId", "agnes-ai"}, {"key", "sk-test"}, {"baseUrl", nullptr}}}) {
        EXPECT_EQ(call("add_account", args).error(), "Agnes AI 不能当 API 使用") << args.dump();
    }
    // Here the type error replaces the provider's refusal, which shows that arguments are checked
    // before the body runs.
    EXPECT_EQ(
        call("add_account", {{"providerId", "agnes-ai"}, {"key", "sk-test"}, {"baseUrl", 1}}).error(),
        "invalid args `baseUrl` for command `add_account`: invalid type: integer `1`, expected a string");
}

TEST(DispatcherWithoutState, RefusesCommandsBeforeStartUp) {
    CommandDispatcher dispatcher;
    // An empty optional means that no reply came, which is different from a reply holding an
    // error. The callback writes to this local by reference, and the reply is expected by the time
    // handle returns.
    std::optional<CommandResult> reply;
    dispatcher.handle(
        "gateway_info", json::object(),
        CommandResponder("gateway_info", [&](CommandResult result) { reply = std::move(result); }));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->error(), "state not managed for field `state` on command `gateway_info`");
}

}  // namespace
}  // namespace qn::test
