// Only a non-empty absolute value names a base directory; the others are unset before any library reads them.
#include "desktop/platform/base_directories.hpp"

#include <cstdlib>
#include <string>

namespace qn {

std::vector<std::string_view> invalid_base_directories(const EnvironmentLookup& environment) {
    std::vector<std::string_view> invalid;
    for (const std::string_view name : base_directory_variables) {
        const std::string variable(name);
        if (environment(variable.c_str()) && !absolute_folder(environment, variable.c_str()))
            invalid.push_back(name);
    }
    return invalid;
}

void drop_invalid_base_directories() {
    for (const std::string_view name : invalid_base_directories(process_environment())) {
        ::unsetenv(std::string(name).c_str());
    }
}

}  // namespace qn
