// Parsing JSON from outside (replies, request bodies) with nlohmann-json, its nesting depth bounded first.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qn {

// Nesting depth allowed in documents from outside (replies, request bodies): deep enough for every real API
// shape, shallow enough that no recursion over the value can exhaust the stack.
inline constexpr std::size_t kMaxOutsideJsonDepth = 128;

// Whether no array or object in the JSON text is nested deeper than `max_depth` (strings are skipped).
[[nodiscard]] bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxOutsideJsonDepth);

// Parses a JSON document from outside: any value, with its nesting checked before the parser sees it.
// Errors are the parser's text (as UTF-8, whatever bytes it quotes), or a text naming the depth limit.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text);

}  // namespace qn
