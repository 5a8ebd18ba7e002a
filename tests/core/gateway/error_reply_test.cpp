// Tests of the gateway's own error replies: the exact OpenAI and Anthropic shapes, the Anthropic type of each
// status, and escaped control characters and replaced broken UTF-8.
#include "core/gateway/error_reply.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

// The whole body is compared as text, so a change in key order or spacing fails the test. Chinese
// text stays as plain UTF-8 and is not escaped.
TEST(ErrorReply, OpenAiShapeIsCompactWithKeysInByteOrder) {
    const auto reply = openai_error({401, "invalid_api_key", "本机入口的 API Key 不对"});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.headers.find("Content-Type"), "application/json");
    EXPECT_EQ(
        reply.body,
        R"({"error":{"code":"invalid_api_key","message":"本机入口的 API Key 不对","type":"quenlor_zodidi"}})");
}

TEST(ErrorReply, AnthropicShapeCarriesTheTypeOfTheStatus) {
    // The code has no place in the Anthropic shape and is dropped. The quotes and the newline must
    // come out escaped, as the raw string below spells them.
    const auto reply = anthropic_error({429, "local_quota_reached", "没有可用的账号：a \"b\"\n"});
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.headers.find("Content-Type"), "application/json");
    EXPECT_EQ(
        reply.body,
        R"({"error":{"message":"没有可用的账号：a \"b\"\n","type":"rate_limit_error"},"type":"error"})");

    // Four statuses have a type of their own; the others tried, even 403 and 200, fall back to
    // api_error.
    const struct {
        std::uint16_t status;
        const char* type;
    } types[] = {{400, "invalid_request_error"},
                 {401, "authentication_error"},
                 {404, "not_found_error"},
                 {429, "rate_limit_error"},
                 {403, "api_error"},
                 {500, "api_error"},
                 {502, "api_error"},
                 {200, "api_error"}};
    for (const auto& t : types) EXPECT_EQ(anthropic_error_type(t.status), t.type) << t.status;
}

TEST(ErrorReply, ControlCharactersEscapedAndBrokenUtf8Replaced) {
    const auto reply = openai_error({404, "model_not_found", std::string("m\x01\xFF")});
    EXPECT_EQ(reply.body,
              "{\"error\":{\"code\":\"model_not_found\",\"message\":\"m\\u0001\xEF\xBF\xBD\","
              "\"type\":\"quenlor_zodidi\"}}");
}

}  // namespace
}  // namespace qn
