// Tests of the request sent upstream: the body with the account's model and the streamed-usage ask, chat
// paths, joined addresses, and the headers of each API style.
#include "core/gateway/upstream_request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/gateway/gateway_json.hpp"
#include "core/gateway/upstream_path.hpp"

namespace qn {
namespace {

// Pins the pieces of an upstream request as plain functions, with no network: the rewritten body,
// the chat path check, two ways of joining an address and the header lists. Bodies are compared as
// dumped text and headers as ordered fields, so a changed order fails just like a changed value.
std::string rewritten(const char* body, bool ask_usage) {
    return gateway_json_dump(upstream_body(nlohmann::json::parse(body), "up", ask_usage));
}

TEST(UpstreamBody, SetsTheModelAndAsksForStreamUsageOnlyWhenAbsent) {
    // Keys come back sorted at each level: `x` goes in as b, a and comes out as a, b.
    EXPECT_EQ(rewritten(R"({"stream":true,"model":"auto","x":{"b":1,"a":2}})", true),
              R"({"model":"up","stream":true,"stream_options":{"include_usage":true},"x":{"a":2,"b":1}})");
    // A null sent by the client stays null, and in the next check an object stays as it is, with
    // no include_usage merged in.
    EXPECT_EQ(rewritten(R"({"model":"a","stream_options":null})", true),
              R"({"model":"up","stream_options":null})");
    EXPECT_EQ(rewritten(R"({"model":"a","stream_options":{"x":1}})", true),
              R"({"model":"up","stream_options":{"x":1}})");
    EXPECT_EQ(rewritten(R"({"model":"a","stream":true})", false), R"({"model":"up","stream":true})");
    EXPECT_EQ(rewritten("null", false), R"({"model":"up"})");
}

TEST(UpstreamRequest, RecognisesChatPaths) {
    EXPECT_TRUE(is_chat_path("chat/completions"));
    // Segments may come before `chat/completions`, but the path has to end with it; a trailing
    // slash is enough to fail.
    EXPECT_TRUE(is_chat_path("x/chat/completions"));
    EXPECT_FALSE(is_chat_path("completions"));
    EXPECT_FALSE(is_chat_path("chat/completions/"));
}

TEST(UpstreamRequest, JoinsAddresses) {
    EXPECT_EQ(upstream_url("https://h/v1", "chat/completions"), "https://h/v1/chat/completions");
    EXPECT_EQ(upstream_url("https://h/v1/", "chat/completions"), "https://h/v1//chat/completions");
    EXPECT_EQ(upstream_url("https://h/v1", "a b?c#d"), "https://h/v1/a%20b%3Fc%23d");
    // Unlike upstream_url, this join trims the base: two trailing slashes are cut and one is
    // added.
    EXPECT_EQ(anthropic_upstream_url("https://h/anthropic//", "v1/messages"),
              "https://h/anthropic/v1/messages");
    EXPECT_EQ(anthropic_upstream_url("https://h", "v1/messages/count_tokens"),
              "https://h/v1/messages/count_tokens");
}

TEST(UpstreamRequest, HeadersInOrderWithTheProviderExtraOnlyForBazaarlink) {
    const auto openai = model_request("u", "k", "{}", ApiStyle::openai, "bazaarlink");
    const std::vector<HeaderMap::Field> expected_openai = {
        {"Authorization", "Bearer k"}, {"Content-Type", "application/json"}, {"X-Free-Fallback", "false"}};
    EXPECT_EQ(openai.headers.fields(), expected_openai);
    EXPECT_EQ(openai.method, "POST");

    const auto anthropic = model_request("u", "k", "{}", ApiStyle::anthropic, "BazaarLink");
    // In this style the key goes out twice, as a bearer token and as `x-api-key`.
    const std::vector<HeaderMap::Field> expected_anthropic = {{"Authorization", "Bearer k"},
                                                              {"Content-Type", "application/json"},
                                                              {"x-api-key", "k"},
                                                              {"anthropic-version", "2023-06-01"}};
    EXPECT_EQ(anthropic.headers.fields(), expected_anthropic);
    // token_count_request takes neither style nor provider, so its headers must equal the
    // Anthropic list.
    EXPECT_EQ(token_count_request("u", "k", "{}").headers.fields(), expected_anthropic);
}

}  // namespace
}  // namespace qn
