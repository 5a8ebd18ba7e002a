// Where the program keeps its data (the XDG data folder), and making that folder for the owner alone.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "desktop/platform/environment.hpp"

namespace qn {

// The per-user data folder of the program: `$XDG_DATA_HOME` (when set to an absolute path), else
// `$HOME/.local/share`, joined with the application identifier. Start-up and the purge both use this one
// resolver, so they always agree on where accounts.json lives. Fails when neither variable gives a folder.
std::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment);

// Creates the data folder and any missing parents with mode 0700, and narrows an existing data folder to
// 0700 so that no other user can list or read our files. Returns the error of the first step that failed.
std::expected<void, std::error_code> create_data_folder(const std::filesystem::path& folder);

}  // namespace qn
