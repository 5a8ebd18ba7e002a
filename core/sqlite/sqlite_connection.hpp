// An owned SQLite connection with kept prepared statements and a hook to take over log checkpoints.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/sqlite/sqlite_statement.hpp"

struct sqlite3;

namespace qn {

// A statement the connection keeps for reuse, lent out until this handle goes away, which makes it ready for
// the next use (reset, parameters cleared).
class StatementLease {
public:
    explicit StatementLease(SqliteStatement& statement) : statement_(&statement) {}
    StatementLease(StatementLease&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
    StatementLease& operator=(StatementLease&&) = delete;
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    ~StatementLease() {
        if (statement_ != nullptr) statement_->reset();
    }

    SqliteStatement* operator->() const { return statement_; }
    SqliteStatement& operator*() const { return *statement_; }

private:
    SqliteStatement* statement_;
};

// One SQLite connection, closed when the object goes away. Errors carry SQLite's own message for the
// failure, so callers can pass the text on unchanged.
class SqliteConnection {
public:
    // Opens the database at `path` with SQLite's open flags (SQLITE_OPEN_*); extended result codes are on.
    static std::expected<SqliteConnection, std::string> open(const std::filesystem::path& path, int flags);

    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    std::expected<void, std::string> set_busy_timeout(int milliseconds);
    // Runs a text of one or more statements that take no parameters.
    std::expected<void, std::string> execute_batch(std::string_view sql);
    // Prepares one statement; text after the first statement is refused rather than silently ignored.
    std::expected<SqliteStatement, std::string> prepare(std::string_view sql);
    // The same, prepared once per text and kept: statements run again and again skip their parsing. A
    // statement is lent to one user at a time (the connection is used from one thread at a time anyway).
    std::expected<StatementLease, std::string> prepare_kept(std::string_view sql);

    // Calls `committed(pages)` after every commit in WAL mode with the log's size in pages; when it answers
    // true, the log is copied back at once, as SQLite's automatic checkpoints would. Those are off from then
    // on: the caller takes charge of them.
    void on_wal_commit(std::function<bool(int)> committed);
    // Copies what it can of the log back into the database without waiting for readers or writers.
    std::expected<void, std::string> checkpoint_passive();

    [[nodiscard]] std::int64_t last_insert_rowid() const;
    // A transaction is open (BEGIN or SAVEPOINT without its end yet).
    [[nodiscard]] bool in_transaction() const;
    // Rows inserted, updated or deleted through this connection since it was opened.
    [[nodiscard]] std::int64_t total_changes() const;
    [[nodiscard]] std::string error_message() const;

private:
    explicit SqliteConnection(sqlite3* db) noexcept : db_(db) {}

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> kept_;
    std::unique_ptr<std::function<bool(int)>> wal_commit_;  // its address is SQLite's hook argument
};

}  // namespace qn
