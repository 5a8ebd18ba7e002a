// The XDG base-directory variables that say where files are written, and dropping values that are no path.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "desktop/platform/data_folder.hpp"

namespace qn {

// The variables under which the program and the libraries it runs (GLib, WebKit, Mesa, fontconfig) keep
// their files.
inline constexpr std::array<std::string_view, 4> base_directory_variables{"XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                                          "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// The variables of `base_directory_variables` that are set but not to an absolute path. The base-directory
// convention calls such values invalid and says to ignore them; the data folder's resolver does, but GLib
// and the web view take a relative one as it is and write under the current folder.
std::vector<std::string_view> invalid_base_directories(const EnvironmentLookup& environment);

// Removes the invalid base-directory variables from the process environment, so that every library falls
// back to the folders under the home, as the data folder does. Changing the environment is not safe while
// other threads run: call it first thing in main.
void drop_invalid_base_directories();

}  // namespace qn
