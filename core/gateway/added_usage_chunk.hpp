// Keeping from a client the usage-only event of a stream whose usage the gateway asked for on its behalf.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qn {

// Whether a stream line is the event an OpenAI-style stream ends with when asked for its usage: a "data:"
// line whose JSON object has an empty "choices" array and a usage that is not null. A client that did not
// ask for it reads every event's first choice, and one without any breaks it.
[[nodiscard]] bool is_usage_only_event(std::string_view line);

// Passes a stream's bytes on unchanged, except for usage-only event lines, which are taken out whole (the
// blank line that ends the event stays: an event without data is dispatched by no client). A line is held
// back until its line feed arrives, as only then can it be told; a line longer than held_line_limit cannot
// be a usage-only event and is passed on as it comes.
class AddedUsageChunkFilter {
public:
    static constexpr std::size_t held_line_limit = 64 * 1024;

    // The bytes of the chunk that may go to the client now.
    [[nodiscard]] std::string pass(std::string_view chunk);
    // At the stream's end: the last line, which no line feed ended.
    [[nodiscard]] std::string rest();

private:
    std::string held_;           // the start of a line whose line feed has not come yet
    bool passing_line_ = false;  // the line under way is over-long and goes on unheld up to its line feed
};

}  // namespace qn
