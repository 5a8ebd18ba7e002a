/*
 * Compares each argument as a whole, so "--automation=1" does not count, and skips null entries.
 */
#include "desktop/shell/automation_option.hpp"

#include <algorithm>

namespace qn {

bool has_automation_option(std::span<const char* const> arguments) {
    return std::ranges::any_of(arguments, [](const char* argument) {
        return argument != nullptr && std::string_view(argument) == automation_option;
    });
}

}  // namespace qn
