#pragma once

#include <span>
#include <string_view>

namespace qn {

// The program's command-line options. One counts only when an argument, the program's own path included,
// is exactly it.

// Removes the program's secrets instead of starting it (purge_credentials).
inline constexpr std::string_view purge_option = "--purge";
// Test-only: lets WebKitWebDriver drive the window.
inline constexpr std::string_view automation_option = "--automation";

// True when any argument is exactly `option`.
bool has_option(std::span<const char* const> arguments, std::string_view option);

}  // namespace qn
