// Copying the ledger's write-ahead log back on a thread of its own, so that no request's commit pays for it.
#pragma once

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/sqlite/sqlite_connection.hpp"

namespace qn {

// When a growing log is due to be copied: at the threshold, and then, while it cannot start over, each time
// it has grown by another threshold. Every copy ends with two disk flushes; asked after every commit (the log
// stays past the threshold while commits keep coming) the copies cost more than the commits themselves.
class LogCopySchedule {
public:
    explicit LogCopySchedule(int threshold_pages)
        : threshold_(threshold_pages), next_copy_at_(threshold_pages) {}
    // Called after each commit with the log's size in pages.
    [[nodiscard]] bool copy_due(int pages);

private:
    int threshold_;
    int next_copy_at_;
};

// Copies a database's write-ahead log back into the database on a thread of its own, over a connection of
// its own. Left to SQLite, that copy (with its disk flushes) runs inside the commit that fills the log, on
// whichever request commits then, while the ledger's mutex holds every other request back. The writing
// connection reports the log's size after each commit (log_grew); past the threshold the copy is started
// here, in passive mode, which never waits for nor blocks a reader or writer (what it cannot copy now is
// copied the next time). While commits keep coming, the copy may never catch up, and the log can only start
// over once it has; far past the threshold the committing connection copies the rest itself, as SQLite
// would have, so the log stays bounded.
class WalCheckpointer {
public:
    // SQLite's own threshold for its automatic checkpoints, in pages.
    static constexpr int threshold_pages = 1000;
    // Where the committing connection takes over.
    static constexpr int fallback_pages = 4 * threshold_pages;

    static std::expected<std::unique_ptr<WalCheckpointer>, std::string> start(
        const std::filesystem::path& path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Called after each commit with the log's size in pages; cheap. True when the committing connection must
    // copy the log back itself.
    [[nodiscard]] bool log_grew(int pages);

private:
    explicit WalCheckpointer(SqliteConnection connection);
    void run();

    SqliteConnection connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    LogCopySchedule schedule_{threshold_pages};  // used by the committing connection only
    bool due_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qn
