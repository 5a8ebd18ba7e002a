// A quick scan of the nesting depth, strings stepped over, before nlohmann-json parses the text.
#include "core/json/outside_json.hpp"

#include "core/text/utf8_lossy.hpp"

namespace qn {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text) {
    if (!json_depth_within(text)) {
        return std::unexpected("JSON nested deeper than " + std::to_string(kMaxOutsideJsonDepth) + " levels");
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // The parser quotes the bytes it stopped at, which need not be UTF-8; the text goes into replies
        // and cached results that are written as JSON, so it must be text.
        return std::unexpected(utf8_lossy(e.what()));
    }
}

}  // namespace qn
