/*
 * Compares each argument's whole text with the option, skipping null pointers, so "--purge=1" does
 * not match "--purge".
 */
#include "desktop/command_line.hpp"

#include <algorithm>

namespace qn {

bool has_option(std::span<const char* const> arguments, std::string_view option) {
    return std::ranges::any_of(arguments, [option](const char* argument) {
        return argument != nullptr && std::string_view(argument) == option;
    });
}

}  // namespace qn
