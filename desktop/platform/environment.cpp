/*
 * Calls getenv afresh at each lookup and copies the value; a variable set to nothing gives an
 * empty string, not nullopt.
 */
#include "desktop/platform/environment.hpp"

#include <cstdlib>

namespace qn {

EnvironmentLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace qn
