// Tests of reading token usage from answers: either naming, the message and response forms, delta text bytes,
// and the stream scanner (largest counts, estimates, complete lower-case data lines only).
#include "core/gateway/usage_capture.hpp"
#include "core/text/utf8_lossy.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qn {
namespace {

// Feeds JSON and raw stream text to the usage readers and compares the counts. An empty optional
// means that no usage was found, which is not the same as zero counts. StreamUsageScanner keeps
// its state from one feed to the next, and the argument of result() serves as the prompt count
// only when the stream reported no usage. The completion is then estimated from the delta text
// bytes, which have a test of their own.
std::optional<TokenUsage> usage_of(const char* text) {
    return extract_usage(nlohmann::json::parse(text));
}

TEST(ExtractUsage, ReadsEitherNamingAndTheMessageForm) {
    struct Case {
        const char* body;
        std::optional<TokenUsage> expected;
    };
    // Only non-negative JSON integers count: 10.0 is passed over for the 7 beside it, and -1 and
    // 1e2 leave 0. A top-level `usage` ends the search even when it is null, and `message` is read
    // before `response`, hence 2 and not 9.
    const Case cases[] = {
        {R"({"usage":{"prompt_tokens":10,"completion_tokens":5}})", TokenUsage{10, 5}},
        {R"({"usage":{"input_tokens":10,"output_tokens":5}})", TokenUsage{10, 5}},
        {R"({"usage":{"prompt_tokens":10,"input_tokens":99,"output_tokens":5}})", TokenUsage{10, 5}},
        {R"({"usage":{"prompt_tokens":10.0,"input_tokens":7}})", TokenUsage{7, 0}},
        {R"({"usage":{"prompt_tokens":-1,"completion_tokens":1e2}})", TokenUsage{0, 0}},
        {R"({"usage":null,"message":{"usage":{"input_tokens":3}}})", std::nullopt},
        {R"({"message":{"usage":{"input_tokens":25,"output_tokens":1}}})", TokenUsage{25, 1}},
        {R"({"type":"response.completed","response":{"usage":{"input_tokens":9,"output_tokens":4}}})",
         TokenUsage{9, 4}},
        {R"({"type":"response.created","response":{"usage":null}})", std::nullopt},
        {R"({"message":{"usage":{"input_tokens":2}},"response":{"usage":{"input_tokens":9}}})",
         TokenUsage{2, 0}},
        {R"({"usage":"none"})", TokenUsage{0, 0}},
        {R"({"choices":[]})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usage_of(c.body), c.expected) << c.body;
        // A whole answer reads only the members that hold the usage, with the same result.
        EXPECT_EQ(whole_answer_usage(c.body), c.expected) << c.body;
    }
}

TEST(DeltaTextBytes, AddsTheTextOfEveryKnownDelta) {
    // The letter é takes two bytes in UTF-8, so 6 for the content plus 2 for the reasoning text
    // makes 8.
    EXPECT_EQ(delta_text_bytes(nlohmann::json::parse(
                  R"({"choices":[{"delta":{"content":"héllo","reasoning_content":"ab"}}]})")),
              8u);
    EXPECT_EQ(delta_text_bytes(
                  nlohmann::json::parse(R"({"delta":{"text":"abc","thinking":"d","partial_json":"{}"}})")),
              6u);
    // Members of the wrong type add nothing and raise no error.
    EXPECT_EQ(delta_text_bytes(nlohmann::json::parse(R"({"delta":{"text":5},"choices":"x"})")), 0u);
}

TEST(StreamUsageScanner, KeepsTheLargestCountsOfOpenAiAndAnthropicStreams) {
    StreamUsageScanner openai;
    openai.feed("data: {\"choices\":[{\"delta\":{\"content\":\"hi\"}}],\"usage\":null}\n\n");
    // `[DONE]` isn't JSON; it must be skipped without losing the counts read before it.
    openai.feed(
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":4}}\n\ndata: "
        "[DONE]\n\n");
    EXPECT_EQ(openai.result(999), (TokenUsage{12, 4}));

    StreamUsageScanner anthropic;
    anthropic.feed(
        "event: message_start\r\ndata: "
        "{\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}"
        "\r\n\r\n");
    // This event has no input count. Keeping the larger value of each count separately preserves
    // the 25 while the output rises from 1 to 15.
    anthropic.feed(
        "event: message_delta\r\ndata: "
        "{\"type\":\"message_delta\",\"usage\":{\"output_tokens\":15}}\r\n\r\n");
    EXPECT_EQ(anthropic.result(999), (TokenUsage{25, 15}));
}

TEST(StreamUsageScanner, EstimatesWithoutUsageAndReadsOnlyCompleteLowerCaseDataLines) {
    StreamUsageScanner scanner;
    scanner.feed("data: {\"delta\":{\"te");
    scanner.feed("xt\":\"1234567\"}}\n");                                  // split line: read once complete
    scanner.feed("DATA: {\"usage\":{\"prompt_tokens\":5}}\n");             // upper case: skipped
    scanner.feed(": comment\n\ndata: {\"usage\":{\"prompt_tokens\":6}}");  // no line feed: never read
    EXPECT_FALSE(scanner.usage_seen());
    // The 7 bytes of text give 4 here, and 6 bytes give 3 in the next test, which fits half the
    // bytes rounded up.
    EXPECT_EQ(scanner.result(40), (TokenUsage{40, 4}));
}

TEST(StreamUsageScanner, DecodesEachChunkOnItsOwn) {
    // "é" split across two chunks reads as two replacement characters (4 + 2 more bytes than the letter).
    StreamUsageScanner split;
    split.feed("data: {\"delta\":{\"text\":\"\xC3");
    split.feed("\xA9\"}}\n");
    EXPECT_EQ(split.result(0).completion, 3u);  // 6 bytes of text
    // A cut-off but valid start of a character becomes one replacement character. The surrogate
    // bytes below start nothing valid, so each of the three gets its own.
    EXPECT_EQ(utf8_lossy("a\xE4\xB8"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("\x80\xFFz"), "\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qn
