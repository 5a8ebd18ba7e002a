// Tests of the data folder lock: one holder at a time (moves keep it; the file is owner-only), a missing
// folder, and only the holder discarding rows an ended process left in flight.
#include "core/ledger/data_folder_lock.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/ledger/ledger.hpp"
#include "ledger_fixture.hpp"

namespace qn {
namespace {

using test::TemporaryFolder;

TEST(DataFolderLock, OneHolderAtATimeUntilReleased) {
    TemporaryFolder folder;
    auto first = DataFolderLock::acquire(folder.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->has_value());

    auto second = DataFolderLock::acquire(folder.path());
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(second->has_value());

    // Moving the lock keeps it held; destroying the last owner releases it.
    std::optional<DataFolderLock> moved = std::move(*first);
    EXPECT_FALSE(DataFolderLock::acquire(folder.path())->has_value());
    moved.reset();
    first->reset();
    EXPECT_TRUE(DataFolderLock::acquire(folder.path())->has_value());

    struct stat info{};
    ASSERT_EQ(::stat((folder.path() / DataFolderLock::file_name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DataFolderLock, MissingFolderIsAnError) {
    TemporaryFolder folder;
    auto lock = DataFolderLock::acquire(folder.path() / "missing");
    ASSERT_FALSE(lock.has_value());
    EXPECT_NE(lock.error().find("No such file or directory"), std::string::npos);
}

// Rows without a status belong to a process that ended; only the lock holder may delete them at open.
TEST(DataFolderLock, OnlyTheHolderDiscardsStaleRowsAtOpen) {
    TemporaryFolder folder;
    const auto path = folder.path() / "usage.db";
    const UtcTime now = UtcTime::from_unix_millis(1'750'000'000'000);
    {
        auto ledger = ledger_open(path).value();
        ASSERT_TRUE(ledger_begin(*ledger, "a", "m", now).has_value());
        const auto done = ledger_begin(*ledger, "a", "m", now).value();
        ASSERT_TRUE(ledger_finish(*ledger, done, 200, 1, 2).has_value());
    }
    {
        auto ledger = ledger_open(path).value();  // no lock: nothing is discarded
        EXPECT_EQ(test::pending_stats(*ledger, "a", now).value().pending, 1);
    }
    auto lock = DataFolderLock::acquire(folder.path()).value();
    ASSERT_TRUE(lock.has_value());
    auto ledger = ledger_open(path, *lock).value();
    EXPECT_EQ(test::pending_stats(*ledger, "a", now).value(), (PendingStats{0, 3.0}));
    EXPECT_EQ(ledger_window_usage(*ledger, "a", now).value().requests, 1);
}

}  // namespace
}  // namespace qn
