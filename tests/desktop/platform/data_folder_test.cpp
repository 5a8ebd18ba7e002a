// Tests of the data folder: where it resolves from XDG_DATA_HOME or HOME, its creation as owner-only (an
// existing one narrowed), and a file in the way.
#include "desktop/platform/data_folder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "desktop/app_identity.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

// Only the map is consulted, so the HOME of the machine running the tests cannot change a result.
EnvironmentLookup environment_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// The mask keeps the permission bits with set-user-id, set-group-id and sticky, and drops the file
// type. If stat fails, the test is marked failed and the zeroed struct gives 0.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(DataFolder, ResolvesFromXdgDataHomeThenHome) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> base;  // nothing: no folder
    };
    // An absolute XDG_DATA_HOME wins, even without HOME. An empty or relative one is treated as
    // unset, and HOME with ".local/share" is used. HOME must be absolute as well: with "relative"
    // there is no folder at all.
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"XDG_DATA_HOME", "/data"}}, "/data"},
        {{{"HOME", ""}}, std::nullopt},
        {{{"HOME", "relative"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto folder = resolve_data_folder(environment_of(c.environment));
        if (c.base) {
            ASSERT_TRUE(folder.has_value());
            EXPECT_EQ(*folder, std::filesystem::path(*c.base) / app_identifier);
        } else {
            // The message is built only when the expectation fails, which is when there is a
            // folder to print.
            EXPECT_FALSE(folder.has_value()) << folder->string();
        }
    }
}

TEST(DataFolder, CreatesMissingFoldersPrivately) {
    test::TemporaryFolder root;
    // Two parents are missing as well. They must come out as private as the last folder, whatever
    // the umask.
    auto folder = root.path() / "share" / "deeper" / std::string(app_identifier);
    ASSERT_TRUE(create_data_folder(folder).has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(root.path() / "share"), 0700u);
    // Creating it again is fine.
    EXPECT_TRUE(create_data_folder(folder).has_value());
}

TEST(DataFolder, NarrowsAnExistingFolderToTheOwner) {
    test::TemporaryFolder root;
    auto folder = root.path() / "open";
    // The modes are set explicitly afterwards because the umask would otherwise decide what the
    // new folder gets.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    ::chmod(root.path().c_str(), 0755);
    ASSERT_TRUE(create_data_folder(folder).has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
    // A parent that already existed keeps its mode.
    EXPECT_EQ(mode_of(root.path()), 0755u);
}

TEST(DataFolder, FailsWhenAFileIsInTheWay) {
    test::TemporaryFolder root;
    auto blocker = root.path() / "file";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the call.
    std::ofstream(blocker) << "x";
    auto result = create_data_folder(blocker / "app");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error() == std::errc::not_a_directory) << result.error().message();
    // A plain file at the target itself must not pass for a folder that already exists.
    EXPECT_FALSE(create_data_folder(blocker).has_value());
}

}  // namespace
}  // namespace qn
