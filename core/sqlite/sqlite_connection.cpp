// Thin wrappers over the sqlite3 calls; every failure carries SQLite's own message.
#include "core/sqlite/sqlite_connection.hpp"

#include <sqlite3.h>

#include <utility>

namespace qn {

// Owns one SQLite handle and turns SQLite's result codes into std::expected values carrying a
// message. open() wraps the handle in a connection before looking at the result, so every exit
// closes it. Statements come either from prepare(), owned by the caller, or from prepare_kept(),
// which stores them in kept_ by text and lends them out. Kept statements and the commit callback
// live on the heap, so their addresses hold when the connection is moved. Kept statements are
// finalised before the handle is closed.
std::expected<SqliteConnection, std::string> SqliteConnection::open(const std::filesystem::path& path,
                                                                    int flags) {
    const std::string& name = path.native();
    // c_str() ends at the first NUL, so such a path would open a different, shorter file name.
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(std::string("path cannot be turned into text: ") + path.string());
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    // Even a failed open usually hands back a handle that carries the message; it must be closed too.
    SqliteConnection connection(db);
    if (rc != SQLITE_OK) {
        // Without a handle there is nothing to ask for a message, so the text is derived from the
        // code alone.
        return std::unexpected(db ? connection.error_message() : std::string(sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db, 1);
    return connection;
}

// Kept statements hold the SQLite handle rather than this object's address, so they stay usable
// after the move.
SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      kept_(std::move(other.kept_)),
      wal_commit_(std::move(other.wal_commit_)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        kept_.clear();
        // Closing comes before wal_commit_ is replaced, because the old handle's hook still points
        // at the old callback. A null handle is a no-op.
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        kept_ = std::move(other.kept_);
        wal_commit_ = std::move(other.wal_commit_);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    kept_.clear();  // finalised before the close, so the close need not wait for them
    sqlite3_close_v2(db_);
}

std::expected<void, std::string> SqliteConnection::set_busy_timeout(int milliseconds) {
    if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) {
        return std::unexpected(error_message());
    }
    return {};
}

std::expected<void, std::string> SqliteConnection::execute_batch(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied first and then given back through
        // sqlite3_free. Statements before the failing one have already run.
        std::string error = message ? message : error_message();
        sqlite3_free(message);
        return std::unexpected(std::move(error));
    }
    return {};
}

std::expected<SqliteStatement, std::string> SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        return std::unexpected(error_message());
    }
    SqliteStatement statement(db_, stmt);
    // Empty text or a lone comment prepares without an error but yields no statement.
    if (stmt == nullptr) {
        return std::unexpected(std::string("statement text holds no statement"));
    }
    // For "SELECT 1; " only a blank is left and passes; for "SELECT 1; SELECT 2" the scan stops at
    // the second S.
    for (const char* rest = tail; rest < sql.data() + sql.size(); ++rest) {
        if (*rest != ' ' && *rest != '\t' && *rest != '\n' && *rest != '\r' && *rest != ';') {
            return std::unexpected(std::string("statement text holds more than one statement"));
        }
    }
    return statement;
}

std::expected<StatementLease, std::string> SqliteConnection::prepare_kept(std::string_view sql) {
    auto found = kept_.find(std::string(sql));
    if (found == kept_.end()) {
        auto prepared = prepare(sql);
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        // The lease points at the heap object, so a later rehash of the map cannot invalidate it.
        found =
            kept_.emplace(std::string(sql), std::make_unique<SqliteStatement>(std::move(*prepared))).first;
    }
    return StatementLease(*found->second);
}

void SqliteConnection::on_wal_commit(std::function<bool(int)> committed) {
    wal_commit_ = std::make_unique<std::function<bool(int)>>(std::move(committed));
    sqlite3_wal_hook(
        db_,
        [](void* hook, sqlite3* db, const char* name, int pages) {
            if ((*static_cast<std::function<bool(int)>*>(hook))(pages))
                (void)sqlite3_wal_checkpoint(db, name);  // a failure leaves the log to the next commit
            // Another code would make the committing statement report an error although its commit
            // stands.
            return SQLITE_OK;
        },
        wal_commit_.get());
}

std::expected<void, std::string> SqliteConnection::checkpoint_passive() {
    // The null name covers all attached databases. A partial copy still succeeds, and the null
    // counters mean its extent is not reported.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(error_message());
    }
    return {};
}

bool SqliteConnection::in_transaction() const {
    // Autocommit is off only inside a transaction; some errors make SQLite roll back by itself,
    // which turns this false again.
    return sqlite3_get_autocommit(db_) == 0;
}

std::int64_t SqliteConnection::total_changes() const {
    return sqlite3_total_changes64(db_);
}

std::int64_t SqliteConnection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

std::string SqliteConnection::error_message() const {
    // Copied at once, since the next call on the handle may overwrite SQLite's buffer.
    return sqlite3_errmsg(db_);
}

}  // namespace qn
