// The program's command-line options and the exact-match test for one of them.
#pragma once

#include <algorithm>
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
inline bool has_option(std::span<const char* const> arguments, std::string_view option) {
    return std::ranges::any_of(arguments, [option](const char* argument) {
        return argument != nullptr && std::string_view(argument) == option;
    });
}

}  // namespace qn
