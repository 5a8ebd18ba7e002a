// Where the program keeps its data (the XDG data folder), and making that folder for the owner alone.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qn {

// Reads one environment variable; nothing when it is not set. Code that depends on the environment takes
// one of these, so tests can hand in their own values instead of changing the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvironmentLookup process_environment();

// The folder a base-directory variable (or HOME) names: only an absolute, non-empty value counts, since the
// base-directory convention calls relative values invalid and says to ignore them.
std::optional<std::filesystem::path> absolute_folder(const EnvironmentLookup& environment, const char* name);

// The per-user data folder of the program: `$XDG_DATA_HOME` (when set to an absolute path), else
// `$HOME/.local/share`, joined with the application identifier. Start-up and the purge both use this one
// resolver, so they always agree on where accounts.json lives. Fails when neither variable gives a folder.
std::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment);

// Creates the data folder and any missing parents with mode 0700, and narrows an existing data folder to
// 0700 so that no other user can list or read our files. Returns the error of the first step that failed.
std::expected<void, std::error_code> create_data_folder(const std::filesystem::path& folder);

}  // namespace qn
