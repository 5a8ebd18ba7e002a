// Parses only the usage members of a whole answer, and a stream's "data:" lines one complete line at a time.
#include "core/gateway/usage_capture.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "core/json/object_member.hpp"
#include "core/json/outside_json.hpp"
#include "core/text/trim.hpp"
#include "core/text/utf8_lossy.hpp"

namespace qn {

namespace {

// The objects whose "usage" member holds an answer's usage when it has none of its own: the first event of
// an Anthropic-style stream, and the last event of a streamed Responses answer.
constexpr std::array<const char*, 2> usage_wrappers = {"message", "response"};

std::optional<std::uint64_t> count_member(const nlohmann::json& usage, const char* name) {
    const auto it = usage.find(name);
    if (it == usage.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::uint64_t string_bytes_at(const nlohmann::json& value, const nlohmann::json::json_pointer& pointer) {
    if (!value.contains(pointer)) return 0;
    const auto& found = value.at(pointer);
    return found.is_string() ? found.get_ref<const std::string&>().size() : 0;
}

}  // namespace

std::optional<TokenUsage> extract_usage(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const nlohmann::json* usage = nullptr;
    if (const auto it = value.find("usage"); it != value.end()) {
        usage = &*it;
    } else {
        for (const char* name : usage_wrappers) {
            const auto wrapper = value.find(name);
            if (wrapper != value.end() && wrapper->is_object() && wrapper->contains("usage")) {
                usage = &wrapper->at("usage");
                break;
            }
        }
    }
    if (usage == nullptr || usage->is_null()) return std::nullopt;
    TokenUsage result;
    if (usage->is_object()) {
        result.prompt = count_member(*usage, "prompt_tokens")
                            .or_else([&] { return count_member(*usage, "input_tokens"); })
                            .value_or(0);
        result.completion = count_member(*usage, "completion_tokens")
                                .or_else([&] { return count_member(*usage, "output_tokens"); })
                                .value_or(0);
    }
    return result;
}

std::optional<TokenUsage> whole_answer_usage(std::string_view body) {
    // extract_usage over a document that holds only what it looks at: "usage", else a wrapper's "usage".
    nlohmann::json reduced = nlohmann::json::object();
    if (const auto usage = object_member_text(body, "usage")) {
        auto value = parse_outside_json(*usage);
        if (!value) return std::nullopt;
        reduced["usage"] = std::move(*value);
        return extract_usage(reduced);
    }
    for (const char* name : usage_wrappers) {
        const auto wrapper = object_member_text(body, name);
        if (!wrapper) continue;
        const auto usage = object_member_text(*wrapper, "usage");
        if (!usage) continue;
        auto value = parse_outside_json(*usage);
        if (!value) return std::nullopt;
        reduced[name]["usage"] = std::move(*value);
        break;
    }
    return extract_usage(reduced);
}

std::uint64_t delta_text_bytes(const nlohmann::json& value) {
    static const std::array<nlohmann::json::json_pointer, 5> pointers = {
        nlohmann::json::json_pointer("/choices/0/delta/content"),
        nlohmann::json::json_pointer("/choices/0/delta/reasoning_content"),
        nlohmann::json::json_pointer("/delta/text"),
        nlohmann::json::json_pointer("/delta/thinking"),
        nlohmann::json::json_pointer("/delta/partial_json"),
    };
    std::uint64_t total = 0;
    for (const auto& pointer : pointers) total += string_bytes_at(value, pointer);
    return total;
}

void StreamUsageScanner::feed(std::string_view chunk) {
    // What the buffer held before holds no line feed: only the new text is searched for the first one, so a
    // long line arriving in many chunks costs time in proportion to its length, not to its square.
    const std::size_t searched = pending_.size();
    pending_ += utf8_lossy(chunk);
    std::size_t start = 0;
    for (std::size_t newline = pending_.find('\n', searched); newline != std::string::npos;
         newline = pending_.find('\n', start)) {
        // However the stream was cut into chunks, a line longer than the limit is never read.
        if (!skipping_line_ && newline - start <= stream_line_limit) {
            read_line(std::string_view(pending_).substr(start, newline - start));
        }
        skipping_line_ = false;
        start = newline + 1;
    }
    pending_.erase(0, start);
    if (pending_.size() > stream_line_limit) {
        pending_.clear();
        skipping_line_ = true;
    }
}

void StreamUsageScanner::read_line(std::string_view raw) {
    const std::string_view line = trim_unicode_space(raw);
    if (line.size() < 5 || !line.starts_with("data:")) return;
    auto value = parse_outside_json(trim_unicode_space(line.substr(5)));
    if (!value) return;
    delta_bytes_ += delta_text_bytes(*value);
    if (auto usage = extract_usage(*value)) {
        usage_seen_ = true;
        maxima_.prompt = std::max(maxima_.prompt, usage->prompt);
        maxima_.completion = std::max(maxima_.completion, usage->completion);
    }
}

TokenUsage StreamUsageScanner::result(std::uint64_t prompt_estimate) const {
    if (usage_seen_) return maxima_;
    return {prompt_estimate, delta_bytes_ / 2 + delta_bytes_ % 2};
}

}  // namespace qn
