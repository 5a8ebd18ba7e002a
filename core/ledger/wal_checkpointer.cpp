// A second connection and a thread that wakes when the copy schedule says a passive checkpoint is due.
#include "core/ledger/wal_checkpointer.hpp"

#include <sqlite3.h>

#include "core/runtime/thread_name.hpp"

namespace qn {

std::expected<std::unique_ptr<WalCheckpointer>, std::string> WalCheckpointer::start(
    const std::filesystem::path& path) {
    // The connection is opened and configured before the thread exists, so either failure returns
    // an error with no thread to stop.
    auto connection =
        SqliteConnection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!connection) return std::unexpected(std::move(connection.error()));
    if (auto r = connection->execute_batch("PRAGMA synchronous=NORMAL;"); !r)
        return std::unexpected(std::move(r.error()));
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(std::move(*connection)));
}

// `thread_` is the last member declared, so the mutex, flags and schedule are ready when `run`
// starts using them.
WalCheckpointer::WalCheckpointer(SqliteConnection connection)
    : connection_(std::move(connection)), thread_([this] { run(); }) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LogCopySchedule::copy_due(int pages) {
    if (pages < threshold_) {
        next_copy_at_ = threshold_;  // the log started over
        return false;
    }
    if (pages < next_copy_at_) return false;
    // Counts from the size seen, not the mark: with a threshold of 1000, a copy at 1300 pages puts
    // the next at 2300.
    next_copy_at_ = pages + threshold_;
    return true;
}

bool WalCheckpointer::log_grew(int pages) {
    if (pages >= fallback_pages) return true;
    if (!schedule_.copy_due(pages)) return false;
    {
        std::lock_guard lock(mutex_);
        // `due_` stays set while a copy runs, so a request made meanwhile is dropped.
        if (due_) return false;
        due_ = true;
    }
    wake_.notify_one();
    return false;
}

void WalCheckpointer::run() {
    name_this_thread("qn-ledger-log");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return due_ || stopping_; });
        if (stopping_) return;
        // Released during the copy so that `log_grew` never makes a commit wait for the disk.
        lock.unlock();
        (void)connection_.checkpoint_passive();  // a failure leaves the log to the next attempt
        lock.lock();
        due_ = false;
    }
}

}  // namespace qn
