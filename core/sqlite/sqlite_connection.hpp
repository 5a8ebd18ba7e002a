#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/sqlite/sqlite_statement.hpp"

struct sqlite3;

namespace qn {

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

    [[nodiscard]] std::int64_t last_insert_rowid() const;
    [[nodiscard]] std::string error_message() const;

private:
    explicit SqliteConnection(sqlite3* db) noexcept : db_(db) {}

    sqlite3* db_ = nullptr;
};

}  // namespace qn
