#pragma once

#include <span>
#include <string_view>

namespace qn {

struct CommandLine {
    // "--purge": remove the program's secrets from the credential store and exit.
    bool purge = false;
    // "--automation" (test-only): let WebKitWebDriver drive the window.
    bool automation = false;
};

// Reads the arguments in order, the program's own path included. An argument that is exactly "--purge"
// ends the scan; nothing after it is read.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

}  // namespace qn
