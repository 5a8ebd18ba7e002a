// Reading the token usage of an upstream answer, whole or streamed, with an estimate when none is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qn {

// Prompt and completion tokens of one answer.
struct TokenUsage {
    std::uint64_t prompt = 0;
    std::uint64_t completion = 0;

    friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

// The usage an answer reports: the top-level "usage" member, else the one under "message" (the first
// event of an Anthropic-style stream), else the one under "response" (the last event of a streamed
// Responses answer). OpenAI names win over Anthropic names; a count that is not a
// non-negative integer reads as absent. A null usage is none; a usage that is not an object is (0, 0).
[[nodiscard]] std::optional<TokenUsage> extract_usage(const nlohmann::json& value);

// The usage of a whole answer: extract_usage of its JSON body, nothing when the body is not JSON. Only the
// members that can hold the usage are parsed, so an answer of any size costs no copy of itself.
[[nodiscard]] std::optional<TokenUsage> whole_answer_usage(std::string_view body);

// UTF-8 bytes of the generated text a stream event carries (message deltas, reasoning, tool arguments).
[[nodiscard]] std::uint64_t delta_text_bytes(const nlohmann::json& value);

// Follows the server-sent events of a streamed answer and gathers its token usage from the "data:"
// lines. Each chunk is decoded on its own (invalid UTF-8 becomes U+FFFD); a line is read only once its
// line feed has arrived, so a last line without one is never read. Usage comes in short lines: a line
// longer than stream_line_limit is not kept (and not read), so a stream costs at most that much memory.
class StreamUsageScanner {
public:
    static constexpr std::size_t stream_line_limit = 256 * 1024;

    void feed(std::string_view chunk);

    // The largest counts reported, each on its own; without any report, the estimate for the prompt and
    // half the generated text bytes, rounded up, for the completion.
    [[nodiscard]] TokenUsage result(std::uint64_t prompt_estimate) const;
    [[nodiscard]] bool usage_seen() const { return usage_seen_; }

private:
    void read_line(std::string_view line);

    std::string pending_;
    bool skipping_line_ = false;  // the line under way is over-long: its rest is dropped up to its line feed
    TokenUsage maxima_;
    bool usage_seen_ = false;
    std::uint64_t delta_bytes_ = 0;
};

}  // namespace qn
