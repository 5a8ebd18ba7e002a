// Tests of keeping the usage-only event the gateway asked for from the client: which lines are that event,
// and that every other byte of the stream goes on unchanged however the stream is cut into chunks.
#include "core/gateway/added_usage_chunk.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(UsageOnlyEvent, IsAnEmptyChoicesArrayWithAUsage) {
    struct Case {
        const char* line;
        bool usage_only;
    };
    const Case cases[] = {
        {"data: {\"id\":\"c\",\"choices\":[],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":2}}\n",
         true},
        {"data:{\"usage\":{},\"choices\":[ ]}\r\n", true},
        {"  data: { \"choices\" : [\n]  , \"usage\": {\"total_tokens\": 7} }  ", true},
        // A content chunk that also carries the usage, or a null one, is the client's.
        {"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}],\"usage\":{\"prompt_tokens\":5}}\n", false},
        {"data: {\"choices\":[],\"usage\":null}\n", false},
        // An empty first chunk of some providers (no usage) goes on as it came.
        {"data: {\"choices\":[],\"prompt_filter_results\":[]}\n", false},
        {"data: [DONE]\n", false},
        {"event: usage\n", false},
        {"DATA: {\"choices\":[],\"usage\":{}}\n", false},
        {"data: {\"choices\":[],\"usage\":{}\n", false},
        {": {\"choices\":[],\"usage\":{}}\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_usage_only_event(c.line), c.usage_only) << c.line;
}

std::string filtered(const std::vector<std::string>& chunks) {
    AddedUsageChunkFilter filter;
    std::string out;
    for (const auto& chunk : chunks) out += filter.pass(chunk);
    return out + filter.rest();
}

TEST(AddedUsageChunkFilter, TakesOutTheUsageEventWhereverTheChunksAreCut) {
    const std::string content = "data: {\"choices\":[{\"delta\":{\"content\":\"你好\"}}],\"usage\":null}\n\n";
    const std::string usage =
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9}}\n";
    const std::string stream = content + usage + "\ndata: [DONE]\n\n";
    const std::string expected = content + "\ndata: [DONE]\n\n";
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        EXPECT_EQ(filtered({stream.substr(0, cut), stream.substr(cut)}), expected) << cut;
    }
    std::vector<std::string> bytes;
    for (char byte : stream) bytes.emplace_back(1, byte);
    EXPECT_EQ(filtered(bytes), expected);
}

TEST(AddedUsageChunkFilter, PassesEverythingElseAndHoldsOnlyTheUnfinishedLine) {
    AddedUsageChunkFilter filter;
    EXPECT_EQ(filter.pass(": keep-alive\r\n\r\ndata: {\"cho"), ": keep-alive\r\n\r\n");
    EXPECT_EQ(filter.pass("ices\":[]}\n"), "data: {\"choices\":[]}\n");
    // A last line that no line feed ends is handed over at the end.
    EXPECT_EQ(filter.pass("data: [DONE]"), "");
    EXPECT_EQ(filter.rest(), "data: [DONE]");
    EXPECT_EQ(filter.rest(), "");

    // A line too long to be the usage event is not held: it goes on as it comes.
    const std::string part(AddedUsageChunkFilter::held_line_limit, 'x');
    AddedUsageChunkFilter long_lines;
    EXPECT_EQ(long_lines.pass("data: " + part), "data: " + part);
    EXPECT_EQ(long_lines.pass("yy\nzz"), "yy\n");
    EXPECT_EQ(long_lines.rest(), "zz");
}

}  // namespace
}  // namespace qn
