// The SQLite usage ledger: a row per upstream attempt and each account's block, and admission's transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ledger/block.hpp"
#include "core/ledger/data_folder_lock.hpp"
#include "core/ledger/deferred_commit.hpp"
#include "core/ledger/request_row.hpp"
#include "core/ledger/wal_checkpointer.hpp"
#include "core/sqlite/sqlite_connection.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// The usage database: one row per upstream attempt (table `usage`) and the temporary blocks of accounts
// (table `blocks`). One connection, used by one operation at a time under the mutex; the connection is
// opened without SQLite's own locking, so every use must go through `with_connection` or `gather`.
//
// The gateway's writes (each admission's row, each settlement) are gathered: they go into one open
// transaction that is committed `commit_delay` after the first of them, so a busy gateway pays one commit
// for many requests instead of one or two each. Whatever runs through `with_connection` sees a connection
// outside any transaction: the gathered writes are committed first. The destructor commits what is left,
// so only a crash of the process can lose the writes of the last `commit_delay`.
class Ledger {
public:
    static constexpr std::chrono::milliseconds commit_delay{20};

    // With a checkpointer, the connection leaves the copying of its write-ahead log to it.
    explicit Ledger(SqliteConnection connection, std::unique_ptr<WalCheckpointer> checkpointer = nullptr);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // Runs `f(connection)` with the mutex held for the whole call, outside any transaction.
    template <typename F>
    decltype(auto) with_connection(F&& f) {
        std::lock_guard lock(mutex_);
        commit_gathered();
        return std::forward<F>(f)(connection_);
    }

    // Runs `f(connection)` with the mutex held, inside the gathering transaction (opened when none is).
    // When it cannot be opened, `f` runs as `with_connection` would. A failure that ends the transaction or
    // its commit (a full disk, say) loses what was gathered; until a write made by itself changes a row
    // again (and `f` returns a value), nothing more is gathered, so that such a failure reaches `f`'s
    // caller instead of undoing writes it took for done.
    template <typename F>
    auto gather(F&& f) {
        std::lock_guard lock(mutex_);
        open_gathering();
        struct Settle {
            Ledger& ledger;
            ~Settle() { ledger.gathered(); }
        } settle{*this};
        const std::int64_t changes_before = connection_.total_changes();
        auto result = std::forward<F>(f)(connection_);
        if (writes_failed_ && result && connection_.total_changes() > changes_before) writes_failed_ = false;
        return result;
    }

private:
    // Each with the mutex held.
    void open_gathering();
    void gathered();
    void commit_gathered() noexcept;

    std::mutex mutex_;
    std::unique_ptr<WalCheckpointer> checkpointer_;  // outlives the connection that reports to it
    SqliteConnection connection_;
    bool gathering_ = false;          // the gathering transaction is open
    bool writes_failed_ = false;      // gathered writes were lost; write by themselves until one gets through
    DeferredCommit deferred_commit_;  // last: its thread is started when the rest is ready
};

// Requests and tokens counted in a window.
struct WindowUsage {
    std::int64_t requests = 0;
    std::int64_t tokens = 0;  // prompt plus completion tokens

    friend bool operator==(const WindowUsage&, const WindowUsage&) = default;
};

// Attempts still in flight, and the mean tokens of the successful answers, in a window.
struct PendingStats {
    std::int64_t pending = 0;
    std::optional<double> average_tokens;  // absent when no answer succeeded

    friend bool operator==(const PendingStats&, const PendingStats&) = default;
};

// Both of the above for one window, read at once.
struct WindowCounts {
    WindowUsage usage;
    PendingStats pending;
};

// The most hours `ledger_hourly` lists in one call (a leap year), so no caller can make it allocate at will.
inline constexpr std::uint32_t max_hourly_hours = 366 * 24;

// Opens (creating if missing) the database at `path` and makes sure its tables exist.
std::expected<std::shared_ptr<Ledger>, std::string> ledger_open(const std::filesystem::path& path);
// As above, for the holder of the data folder's lock: rows still without a status were left by processes
// that have ended and can never finish, so they are deleted. That clean-up is best effort: when it fails
// (a full disk) the ledger opens all the same.
std::expected<std::shared_ptr<Ledger>, std::string> ledger_open(const std::filesystem::path& path,
                                                                const DataFolderLock& lock);

// Records an attempt admitted at `now`; returns its row id. The row is in flight until finished or discarded.
std::expected<std::int64_t, std::string> ledger_begin(Ledger& ledger, std::string_view account_id,
                                                      std::string_view model, UtcTime now);
// Completes a row with the answer's status and token counts (each clamped to 0..max_token_count).
std::expected<void, std::string> ledger_finish(Ledger& ledger, std::int64_t row_id, std::uint16_t status,
                                               std::int64_t prompt_tokens, std::int64_t completion_tokens);
std::expected<void, std::string> ledger_discard(Ledger& ledger, std::int64_t row_id);

// Rows of the account from `since` on (in-flight rows count as requests with no tokens).
std::expected<WindowUsage, std::string> ledger_window_usage(Ledger& ledger, std::string_view account_id,
                                                            UtcTime since);

// Request counts of the last `hours` hours, oldest first; the last element is the hour ending at `now`.
// More than max_hourly_hours is an error.
std::expected<std::vector<std::int64_t>, std::string> ledger_hourly(Ledger& ledger, UtcTime now,
                                                                    std::uint32_t hours);
// The newest `limit` rows, newest first.
std::expected<std::vector<RequestRow>, std::string> ledger_recent(Ledger& ledger, std::uint32_t limit);

// Creates or replaces the account's block, whatever the stored one says.
std::expected<void, std::string> ledger_block(Ledger& ledger, std::string_view account_id, UtcTime until,
                                              std::string_view reason);
// The account's block if it lasts beyond `now`.
std::expected<std::optional<Block>, std::string> ledger_block_of(Ledger& ledger, std::string_view account_id,
                                                                 UtcTime now);

// Deletes the account's rows (and their day totals), then its block; the block stays if a deletion fails.
std::expected<void, std::string> ledger_forget_account(Ledger& ledger, std::string_view account_id);

// The operations an admission runs, inside one transaction (see ledger_transaction): the block and the
// counts are read from one state of the file, and the row it admits is written with the same commit.
class LedgerTransaction {
public:
    explicit LedgerTransaction(SqliteConnection& connection) : connection_(connection) {}
    LedgerTransaction(const LedgerTransaction&) = delete;
    LedgerTransaction& operator=(const LedgerTransaction&) = delete;

    // As ledger_block_of, ledger_window_usage and ledger_begin.
    std::expected<std::optional<Block>, std::string> block_of(std::string_view account_id, UtcTime now);
    std::expected<WindowUsage, std::string> window_usage(std::string_view account_id, UtcTime since);
    // The account's attempts in flight and the mean tokens of its successful answers from `since` on.
    std::expected<PendingStats, std::string> pending_stats(std::string_view account_id, UtcTime since);
    // Both, from one read.
    std::expected<WindowCounts, std::string> window_counts(std::string_view account_id, UtcTime since);
    std::expected<std::int64_t, std::string> begin(std::string_view account_id, std::string_view model,
                                                   UtcTime now);

private:
    SqliteConnection& connection_;
};

namespace ledger_detail {
std::expected<void, std::string> open_savepoint(SqliteConnection& connection);
std::expected<void, std::string> keep_savepoint(SqliteConnection& connection);
void undo_savepoint(SqliteConnection& connection) noexcept;
}  // namespace ledger_detail

// Runs `f(LedgerTransaction&)` with the mutex held, as one unit inside the gathering transaction (a
// savepoint), and returns its result: the block and the counts are read from one state of the file, and
// the row it admits is written with them, or nothing is. An error from `f`, a failure to open or keep the
// savepoint, or an exception undoes what `f` wrote (the error is returned, or the exception goes on).
template <typename T, typename F>
std::expected<T, std::string> ledger_transaction(Ledger& ledger, F&& f) {
    return ledger.gather([&](SqliteConnection& connection) -> std::expected<T, std::string> {
        if (auto opened = ledger_detail::open_savepoint(connection); !opened)
            return std::unexpected(opened.error());
        struct Undo {
            SqliteConnection& connection;
            bool done = false;
            ~Undo() {
                if (!done) ledger_detail::undo_savepoint(connection);
            }
        } undo{connection};
        LedgerTransaction transaction(connection);
        std::expected<T, std::string> result = std::forward<F>(f)(transaction);
        if (!result) return result;
        if (auto kept = ledger_detail::keep_savepoint(connection); !kept) {
            return std::unexpected(kept.error());
        }
        undo.done = true;
        return result;
    });
}

}  // namespace qn
