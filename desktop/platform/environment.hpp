#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qn {

// Reads one environment variable; nothing when it is not set. Code that depends on the environment takes
// one of these, so tests can hand in their own values instead of changing the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvironmentLookup process_environment();

}  // namespace qn
