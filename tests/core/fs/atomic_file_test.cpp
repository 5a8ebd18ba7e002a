// Tests of replacing a file by an owner-only one: the contents and mode afterwards, and a failure that leaves
// the target as it was and no temporary file.
#include "core/fs/atomic_file.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

std::size_t entries_in(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFileWithFreshTemp, ReplacesContentsWithOwnerOnlyFile) {
    test::TemporaryFolder folder;
    auto path = folder.path() / "settings.json";
    {
        std::ofstream old(path);
        old << "an older and longer text";
    }
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(replace_file_with_fresh_temp(path, "new").has_value());
    EXPECT_EQ(test::file_contents(path), "new");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(entries_in(folder.path()), 1u) << "no temporary file is left behind";
}

TEST(ReplaceFileWithFreshTemp, FailureLeavesTargetAndNoTemporaryFile) {
    test::TemporaryFolder folder;
    // The target is a non-empty folder: the rename fails after the temporary file was written.
    auto path = folder.path() / "target";
    std::filesystem::create_directories(path / "inside");

    auto result = replace_file_with_fresh_temp(path, "text");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    EXPECT_EQ(entries_in(folder.path()), 1u);

    EXPECT_FALSE(replace_file_with_fresh_temp(folder.path() / "missing" / "file", "text").has_value());
}

}  // namespace
}  // namespace qn
