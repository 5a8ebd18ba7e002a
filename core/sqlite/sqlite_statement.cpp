// Thin wrappers over the sqlite3 statement calls; a type mismatch is reported with the column's name.
#include "core/sqlite/sqlite_statement.hpp"

#include <sqlite3.h>

#include <utility>

namespace qn {

namespace {

// Runs one prepared statement through a cycle of bind, step, column reads and reset, turning
// SQLite's codes into std::expected values. Bind failures pass through check_bind(), and step()
// reads the same handle's message, so db_ must still be open when an error is reported. Column
// reads apply to the row that step() last reached and compare the stored type before fetching,
// because SQLite would otherwise convert silently. The optional readers take NULL as an empty
// value and leave other types to the strict readers.
const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

}  // namespace

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The old statement is finalised before its pointer is overwritten, or it would leak;
        // finalising null does nothing.
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

int SqliteStatement::parameter_count() const {
    // SQLite gives the largest parameter number, not how many appear: a text whose only parameter
    // is ?5 gives 5.
    return sqlite3_bind_parameter_count(stmt_);
}

std::expected<void, std::string> SqliteStatement::check_bind(int rc) const {
    if (rc == SQLITE_OK) {
        return {};
    }
    // Typical causes are an index out of range or a statement that was stepped and not yet reset.
    return std::unexpected(std::string(sqlite3_errmsg(db_)));
}

std::expected<void, std::string> SqliteStatement::bind(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, std::string> SqliteStatement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's buffer need not outlive the statement.
    return check_bind(
        sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, std::string> SqliteStatement::bind_null(int index) {
    return check_bind(sqlite3_bind_null(stmt_, index));
}

std::expected<bool, std::string> SqliteStatement::step() {
    // Codes other than ROW and DONE, a busy database included, end up as errors.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return std::unexpected(std::string(sqlite3_errmsg(db_)));
}

// Rows, such as those of a RETURNING clause, are stepped over. The statement is not reset here, so
// call reset() before binding new values.
std::expected<void, std::string> SqliteStatement::run() {
    for (;;) {
        auto more = step();
        if (!more) {
            return std::unexpected(std::move(more.error()));
        }
        if (!*more) {
            return {};
        }
    }
}

void SqliteStatement::reset() {
    // The reset's result code repeats the last step's, which the caller has already seen; clearing the
    // bindings always succeeds.
    (void)sqlite3_reset(stmt_);
    (void)sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::wrong_parameter_count(int given) const {
    return "Wrong number of parameters passed to query. Got " + std::to_string(given) + ", needed " +
           std::to_string(parameter_count());
}

std::string SqliteStatement::wrong_column_type(int index, int actual) const {
    // SQLite may give a null name, for instance when the index is out of range, and appending null
    // to a string is undefined.
    const char* name = sqlite3_column_name(stmt_, index);
    return std::string("Invalid column type ") + type_name(actual) + " at index: " + std::to_string(index) +
           ", name: " + (name ? name : "");
}

std::expected<std::int64_t, std::string> SqliteStatement::column_int64(int index) const {
    // Text "12" would be read as 12 by sqlite3_column_int64; here it fails as Text, and a stored
    // 3.0 fails as Real.
    const int type = sqlite3_column_type(stmt_, index);
    if (type != SQLITE_INTEGER) {
        return std::unexpected(wrong_column_type(index, type));
    }
    return sqlite3_column_int64(stmt_, index);
}

std::expected<std::string, std::string> SqliteStatement::column_text(int index) const {
    const int type = sqlite3_column_type(stmt_, index);
    if (type != SQLITE_TEXT) {
        return std::unexpected(wrong_column_type(index, type));
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // The size is asked for after the text, so that it counts the UTF-8 bytes just produced, even
    // in a UTF-16 database.
    const int size = sqlite3_column_bytes(stmt_, index);
    // Built from the size, so embedded NULs survive, and copied because SQLite's pointer lapses at
    // the next step or reset.
    return std::string(text, static_cast<std::size_t>(size));
}

std::expected<std::optional<std::int64_t>, std::string> SqliteStatement::column_optional_int64(
    int index) const {
    // NULL must be caught first, since column_int64() would report it as a wrong type.
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) {
        return std::optional<std::int64_t>{};
    }
    return column_int64(index);
}

std::expected<std::optional<std::string>, std::string> SqliteStatement::column_optional_text(
    int index) const {
    // An empty text is not NULL and comes back as an empty string inside the optional.
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) {
        return std::optional<std::string>{};
    }
    return column_text(index);
}

}  // namespace qn
