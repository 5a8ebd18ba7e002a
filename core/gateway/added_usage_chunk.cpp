// Line by line over the stream's raw bytes: a line feed byte never occurs inside a UTF-8 sequence.
#include "core/gateway/added_usage_chunk.hpp"

#include <utility>

#include "core/json/object_member.hpp"
#include "core/text/trim.hpp"

namespace qn {

bool is_usage_only_event(std::string_view line) {
    line = trim_unicode_space(line);
    if (!line.starts_with("data:")) return false;
    const std::string_view event = trim_unicode_space(line.substr(5));
    const auto choices = object_member_text(event, "choices");
    if (!choices || !choices->starts_with('[')) return false;
    if (!trim_unicode_space(choices->substr(1)).starts_with(']')) return false;
    const auto usage = object_member_text(event, "usage");
    return usage && *usage != "null";
}

std::string AddedUsageChunkFilter::pass(std::string_view chunk) {
    std::string out;
    while (!chunk.empty()) {
        const std::size_t newline = chunk.find('\n');
        const std::size_t taken = newline == std::string_view::npos ? chunk.size() : newline + 1;
        if (passing_line_) {
            out += chunk.substr(0, taken);
            passing_line_ = newline == std::string_view::npos;
        } else if (newline == std::string_view::npos) {
            held_ += chunk;
            if (held_.size() > held_line_limit) {
                out += std::exchange(held_, {});
                passing_line_ = true;
            }
        } else {
            // A whole line: told where it lies, copied only when its start was held back.
            std::string_view line = chunk.substr(0, taken);
            if (!held_.empty()) line = held_ += line;
            if (!is_usage_only_event(line)) out += line;
            held_.clear();
        }
        chunk.remove_prefix(taken);
    }
    return out;
}

std::string AddedUsageChunkFilter::rest() {
    return std::exchange(held_, {});
}

}  // namespace qn
