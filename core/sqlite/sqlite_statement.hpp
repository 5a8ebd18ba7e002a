// A prepared SQLite statement: parameters bound by number, columns read with their stored type checked.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qn {

// One prepared statement. Parameters are numbered from 1 as in the statement text; column indices from 0.
// Every column read checks the stored type and fails with a text naming the column when it differs.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) noexcept : db_(db), stmt_(stmt) {}
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    [[nodiscard]] int parameter_count() const;

    std::expected<void, std::string> bind(int index, std::int64_t value);
    std::expected<void, std::string> bind(int index, std::string_view value);
    std::expected<void, std::string> bind(int index, int value) { return bind(index, std::int64_t{value}); }
    std::expected<void, std::string> bind_null(int index);
    // An absent value binds NULL.
    template <typename T>
    std::expected<void, std::string> bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // Binds the values to parameters 1..N; fails unless N is exactly the statement's parameter count.
    template <typename... Values>
    std::expected<void, std::string> bind_all(const Values&... values) {
        constexpr int count = static_cast<int>(sizeof...(Values));
        if (count != parameter_count()) {
            return std::unexpected(wrong_parameter_count(count));
        }
        std::expected<void, std::string> result;
        int index = 0;
        // Binds up to the first failure, which `result` keeps; the fold's own value says the same.
        (void)((result = bind(++index, values), result.has_value()) && ...);
        return result;
    }

    // Advances to the next result row: true when a row is available, false when the statement is done.
    std::expected<bool, std::string> step();
    // Runs the statement to its end, ignoring any result rows.
    std::expected<void, std::string> run();
    // Makes the statement ready to run again, with every parameter unbound (NULL).
    void reset();

    [[nodiscard]] std::expected<std::int64_t, std::string> column_int64(int index) const;
    [[nodiscard]] std::expected<std::string, std::string> column_text(int index) const;
    [[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> column_optional_int64(
        int index) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> column_optional_text(
        int index) const;

private:
    [[nodiscard]] std::string wrong_parameter_count(int given) const;
    [[nodiscard]] std::string wrong_column_type(int index, int actual) const;
    [[nodiscard]] std::expected<void, std::string> check_bind(int rc) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace qn
