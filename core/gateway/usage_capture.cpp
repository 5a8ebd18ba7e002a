#include "core/gateway/usage_capture.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "core/json/outside_json.hpp"

namespace qn {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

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

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 with `invalid` set to the length of
// its longest valid prefix (at least 1): the part replaced by one U+FFFD.
std::size_t utf8_sequence(std::string_view bytes, std::size_t& invalid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    invalid = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            invalid = i;
            return 0;
        }
        const unsigned char c = byte(i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (c < min || c > max) {
            invalid = i;
            return 0;
        }
    }
    return length;
}

// Decodes one code point of valid UTF-8 at `at` (used only on text that decode_utf8_lossy produced).
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        length = 1;
        return c;
    }
    length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t value = c & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return value;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Trims Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_unicode_white_space(code_point_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        if (!is_unicode_white_space(code_point_at(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence(bytes, invalid);
        if (length > 0) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        } else {
            out.append(replacement);
            bytes.remove_prefix(invalid);
        }
    }
    return out;
}

std::optional<TokenUsage> extract_usage(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const nlohmann::json* usage = nullptr;
    if (const auto it = value.find("usage"); it != value.end()) {
        usage = &*it;
    } else if (const auto message = value.find("message");
               message != value.end() && message->is_object() && message->contains("usage")) {
        usage = &message->at("usage");
    }
    if (usage == nullptr || usage->is_null()) return std::nullopt;
    TokenUsage result;
    if (usage->is_object()) {
        result.prompt = count_member(*usage, "prompt_tokens").or_else([&] { return count_member(*usage, "input_tokens"); }).value_or(0);
        result.completion =
            count_member(*usage, "completion_tokens").or_else([&] { return count_member(*usage, "output_tokens"); }).value_or(0);
    }
    return result;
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
    pending_ += decode_utf8_lossy(chunk);
    std::size_t start = 0;
    for (std::size_t newline = pending_.find('\n', searched); newline != std::string::npos;
         newline = pending_.find('\n', start)) {
        read_line(std::string_view(pending_).substr(start, newline - start));
        start = newline + 1;
    }
    pending_.erase(0, start);
}

void StreamUsageScanner::read_line(std::string_view raw) {
    const std::string_view line = trim_white_space(raw);
    if (line.size() < 5 || !line.starts_with("data:")) return;
    auto value = parse_outside_json(trim_white_space(line.substr(5)));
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
