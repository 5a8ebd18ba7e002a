// Tests of the settings commands: setting the local key (trimmed, checked, generated when empty) that the
// gateway then takes alone, a failed write, and the app info.
#include "desktop/commands/settings_commands.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "support/desktop/app_fixture.hpp"
#include "support/test_http_client.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

// Changes the local key and checks that the reply, the settings in memory, the gateway and
// settings.json agree on it, or that they keep the old key when the command fails. The fixture
// starts with a known key, so a test can tell a replaced key from a kept one. One test asks the
// running gateway over HTTP, and the last reads the app info.
class SettingsCommandsTest : public AppFixture {
protected:
    void SetUp() override {
        write_settings(0, "qn-old-local-key");
        start();
    }
};

TEST_F(SettingsCommandsTest, SetApiKeyTrimsChecksAndStoresTheKey) {
    struct Case {
        json args;
        std::optional<std::string> stored;  // none: a generated key
        std::optional<std::string> error;
    };
    // Length is checked after trimming: "  abcdefgh  " leaves 8 characters and passes, " abcdefg "
    // leaves 7 and is refused. Trimming also removes the wide space U+3000, while spaces and tabs
    // inside the key stay. Text that is blank after trimming counts as no key.
    const std::vector<Case> cases = {
        {{{"key", "  abcdefgh  "}}, "abcdefgh", std::nullopt},
        {{{"key", "\u3000abc defgh\n"}}, "abc defgh", std::nullopt},
        {{{"key", "abc\tdefgh"}}, "abc\tdefgh", std::nullopt},
        // Nine bytes, but no client can send them in a header the gateway reads.
        {{{"key", "密钥值"}}, std::nullopt, "API Key 只能包含英文字母、数字、符号和空格"},
        {{{"key", "abcdefgh\x7f"}}, std::nullopt, "API Key 只能包含英文字母、数字、符号和空格"},
        {{{"key", " abcdefg "}}, std::nullopt, "API Key 至少 8 个字符"},
        {{{"key", ""}}, std::nullopt, std::nullopt},
        {{{"key", " \t "}}, std::nullopt, std::nullopt},
        {{{"key", nullptr}}, std::nullopt, std::nullopt},
        {json::object(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows share one state, so the settings to compare with are copied anew before each
        // call.
        const auto before = state_->settings;
        const auto reply = call("set_api_key", c.args);
        if (c.error) {
            EXPECT_EQ(reply.error(), *c.error);
            EXPECT_EQ(state_->settings, before);
            EXPECT_EQ(read_file("settings.json"), settings_text(before));
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << reply.error();
        const std::string key = (*reply)["api_key"];
        if (c.stored) {
            EXPECT_EQ(key, *c.stored);
        } else {
            EXPECT_TRUE(std::regex_match(key, std::regex("qn-[0-9a-f]{36}"))) << key;
            EXPECT_NE(key, before.api_key);
        }
        EXPECT_EQ(state_->settings.api_key, key);
        EXPECT_EQ(state_->gateway->local_key(), key);
        EXPECT_EQ(read_file("settings.json"), settings_text(Settings{0, key}));
        // The reply gives the port from the settings, which stays 0, and not the one the gateway
        // really listens on.
        EXPECT_EQ((*reply)["port"], 0);
        EXPECT_TRUE((*reply)["running"].get<bool>());
    }
}

TEST_F(SettingsCommandsTest, TheGatewayAcceptsOnlyTheNewKeyAfterAChange) {
    ASSERT_TRUE(call("set_api_key", {{"key", "qn-new-local-key"}}).has_value());
    const std::string base_url = call("gateway_info").value()["base_url"];
    test::TestHttpClient client(static_cast<std::uint16_t>(std::stoi(base_url.substr(17))));
    EXPECT_EQ(client.request("GET", "/v1/models", {{"Authorization", "Bearer qn-old-local-key"}}).status,
              401u);
    EXPECT_EQ(client.request("GET", "/v1/models", {{"Authorization", "Bearer qn-new-local-key"}}).status,
              200u);
}

TEST_F(SettingsCommandsTest, AFailedWriteKeepsTheOldKeyEverywhere) {
    // A folder in the file's place makes the write fail even for a user whom file permissions
    // would not stop.
    std::filesystem::remove(data_dir() / "settings.json");
    std::filesystem::create_directory(data_dir() / "settings.json");
    const auto reply = call("set_api_key", {{"key", "qn-new-local-key"}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Is a directory (os error 21)");
    EXPECT_EQ(state_->settings.api_key, "qn-old-local-key");
    EXPECT_EQ(state_->gateway->local_key(), "qn-old-local-key");
}

TEST_F(SettingsCommandsTest, AppInfoNamesVersionRevisionAndBuiltInDataDate) {
    const auto info = call("app_info").value();
    EXPECT_EQ(info["version"], "0.1.3");
    EXPECT_TRUE(std::regex_match(info["commit"].get<std::string>(), std::regex("[0-9a-f]{7}")));
    const auto document = json::parse(builtin_models_text());
    // The first ten characters are the length of a date written as YYYY-MM-DD, so the time of day
    // is dropped.
    EXPECT_EQ(info["bundled_data"], document["generated_at"].get<std::string>().substr(0, 10));
    EXPECT_EQ(call("app_info").value(), info);
}

}  // namespace
}  // namespace qn::test
