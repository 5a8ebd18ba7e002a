// Only absolute variable values count, and each missing folder on the way is made with mode 0700.
#include "desktop/platform/data_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "desktop/app_identity.hpp"

namespace qn {
namespace {

constexpr mode_t private_folder_mode = 0700;

// Call this straight after the failed system call, since a later library call may overwrite errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

std::optional<std::filesystem::path> absolute_folder(const EnvironmentLookup& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

EnvironmentLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        // Copied because a later change to the environment may invalidate the pointer from getenv.
        return std::string(value);
    };
}

std::expected<std::filesystem::path, std::string> resolve_data_folder(const EnvironmentLookup& environment) {
    std::filesystem::path base;
    if (auto data_home = absolute_folder(environment, "XDG_DATA_HOME")) {
        base = *data_home;
    } else if (auto home = absolute_folder(environment, "HOME")) {
        base = *home / ".local" / "share";
    } else {
        return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME names a folder"));
    }
    return base / app_identifier;
}

std::expected<void, std::error_code> create_data_folder(const std::filesystem::path& folder) {
    // Create from the outermost missing folder inwards, each one private, as the base-directory
    // convention asks for folders it makes.
    std::vector<std::filesystem::path> missing;
    // Walks up to the nearest existing ancestor. For /home/u/.local/share/app with only
    // /home/u/.local present, missing holds share/app, then share, and the reverse loop below
    // makes share first. A path whose check fails counts as missing, so mkdir or stat reports the
    // error.
    for (auto path = folder; !path.empty(); path = path.parent_path()) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) break;
        missing.push_back(path);
        // The root is its own parent, so without this stop the walk would never end.
        if (path == path.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may make the folder after the check above;
        // the stat below still refuses a final path that is not a directory.
        if (::mkdir(it->c_str(), private_folder_mode) != 0 && errno != EEXIST)
            return std::unexpected(last_error());
    }
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return std::unexpected(last_error());
    if (!S_ISDIR(info.st_mode)) return std::unexpected(std::error_code(ENOTDIR, std::system_category()));
    // The mask includes the set-id and sticky bits, so 02700 also differs from 0700 and is reset.
    if ((info.st_mode & 07777) != private_folder_mode && ::chmod(folder.c_str(), private_folder_mode) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace qn
