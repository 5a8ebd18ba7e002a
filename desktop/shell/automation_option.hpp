#pragma once

#include <span>
#include <string_view>

namespace qn {

// Test-only command-line option: lets WebKitWebDriver drive the window. Off unless given exactly.
inline constexpr std::string_view automation_option = "--automation";

bool has_automation_option(std::span<const char* const> arguments);

}  // namespace qn
