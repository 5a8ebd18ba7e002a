// What the quota parsers read provider replies with: members, numbers given as text, reset times.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/time/utc_time.hpp"

namespace qn {

// The value of `key` when `value` is an object that has it (a null value included); nullptr otherwise.
[[nodiscard]] const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);

// A JSON number as a double, or a string holding a decimal number (white space around it ignored; inf,
// infinity and nan in any letter case count too). Anything else gives nothing.
[[nodiscard]] std::optional<double> json_to_number(const nlohmann::json& value);

// The number at the JSON pointer inside `value`, or the error "返回里没有 {pointer}".
[[nodiscard]] std::expected<double, std::string> quota_number(const nlohmann::json& value,
                                                              std::string_view pointer);

// Member `key` through json_to_number; nothing when absent or no number.
[[nodiscard]] std::optional<double> optional_number_member(const nlohmann::json& value, std::string_view key);

// Member `key` when it is a string holding an RFC 3339 date-time; nothing otherwise.
[[nodiscard]] std::optional<UtcTime> reset_member(const nlohmann::json& value, std::string_view key);

}  // namespace qn
