// Tests of forwarding a token count: the request the candidate gets, its answer relayed unchanged with no row
// or block, and the Anthropic-shaped errors of a missing key, a failed connection and a wrong local key.
#include "core/gateway/token_count_forwarder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/core/gateway/forwarding_fixture.hpp"

namespace qn {
namespace {

using test::UpstreamScript;

// Forwards token counts to the scripted upstream and checks both the request that arrives there
// and the reply handed back. The fixture supplies the state, the ledger, the upstream and the
// candidates; each test scripts a path or changes an account before it forwards. Replies from the
// upstream keep their status and body, whereas failures met by the gateway itself get a JSON error
// body.
class TokenCountTest : public test::ForwardingFixture {
protected:
    // Parses the text first, so malformed JSON throws here and nothing is forwarded.
    GatewayResponse forward(const Candidate& c, const char* body) {
        return run(forward_token_count(*state, c, nlohmann::json::parse(body)));
    }
};

TEST_F(TokenCountTest, ForwardsToTheCandidateAndRelaysItsAnswerUnchanged) {
    // An error status with a plain-text body shows that upstream failures aren't rewritten into
    // the gateway's own error shape.
    UpstreamScript script = UpstreamScript::reply(503, "overloaded", "text/plain; charset=utf-8");
    script.headers.add("x-other", "dropped");
    upstream.on("/a/anthropic/v1/messages/count_tokens", script);
    auto a_account = account("a", "bazaarlink");
    // Both trailing slashes must be cut before `/v1/messages/count_tokens` is added, or the
    // request would miss the scripted path.
    a_account.anthropic_base_url = upstream.url("/a/anthropic//");
    const auto a = candidate(a_account);
    // The block ends 60 seconds from now, so it is still in force during the forward.
    ASSERT_TRUE(
        ledger_block(*ledger, "a", UtcTime::from_unix_millis(UtcTime::now().unix_millis() + 60'000), "held"));

    const auto reply = forward(a, R"({"model":"m","messages":[]})");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "overloaded");
    // Comparing the whole field list, not one name, is what proves `x-other` was dropped.
    EXPECT_EQ(reply.headers.fields(),
              (std::vector<HeaderMap::Field>{{"Content-Type", "text/plain; charset=utf-8"}}));
    const auto sent = upstream.requests();
    ASSERT_EQ(sent.size(), 1u);
    // The keys come out sorted because nlohmann::json keeps objects in key order.
    EXPECT_EQ(sent[0].body, R"({"messages":[],"model":"up-a"})");
    EXPECT_EQ(sent[0].headers.find("x-api-key"), "key-a");
    EXPECT_EQ(sent[0].headers.find("Authorization"), "Bearer key-a");
    EXPECT_EQ(sent[0].headers.find("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(sent[0].headers.contains("X-Free-Fallback"));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(block_of("a")->reason, "held");  // blocked accounts still count tokens; nothing new is blocked
}

TEST_F(TokenCountTest, ContentTypeWithOtherBytesBecomesJson) {
    upstream.on("/a/anthropic/v1/messages/count_tokens",
                UpstreamScript::reply(200, R"({"input_tokens":3})", "t\xC3\xA9xt"));
    // A `null` body is turned into an object that holds just the model.
    const auto reply = forward(candidate("a"), "null");
    EXPECT_EQ(reply.headers.find("Content-Type"), "application/json");
    EXPECT_EQ(upstream.requests().at(0).body, R"({"model":"up-a"})");
}

TEST_F(TokenCountTest, ErrorsInTheAnthropicShape) {
    auto keyless_account = account("a");
    // No key is stored under the new id, which leads to the 401 of the first row.
    keyless_account.id = "keyless";
    auto keyless = candidate(keyless_account);
    keyless.model = "up-a";
    auto unreachable_account = account("b");
    unreachable_account.anthropic_base_url = "http://127.0.0.1:1";
    const auto unreachable = candidate(unreachable_account);
    struct Case {
        GatewayResponse reply;
        unsigned status;
        std::string type;
        std::string message_start;
    };
    // The calls run while the vector is built, in the order written. The third goes through
    // count_tokens, which takes the client's headers and checks the local key; forward() skips
    // that step.
    const std::vector<Case> cases = {
        {forward(keyless, "{}"), 401, "authentication_error", "keyless 在钥匙串里没有 Key"},
        {forward(unreachable, "{}"), 502, "api_error", "连接 Label b 失败："},
        {run(count_tokens(state, {{"x-api-key", "wrong"}}, "{}")), 401, "authentication_error",
         "本机入口的 API Key 不对"},
    };
    for (const auto& c : cases) {
        const auto body = nlohmann::json::parse(c.reply.body);
        EXPECT_EQ(c.reply.status, c.status);
        EXPECT_EQ(body["type"], "error");
        EXPECT_EQ(body["error"]["type"], c.type);
        // Only the start is compared, since a connection error goes on with the transport's own
        // text.
        EXPECT_TRUE(body["error"]["message"].get<std::string>().starts_with(c.message_start)) << c.reply.body;
    }
    EXPECT_EQ(nlohmann::json::parse(cases[2].reply.body)["error"]["message"], "本机入口的 API Key 不对");
}

}  // namespace
}  // namespace qn
