// Tests of the SQLite connection: numbered parameters, typed column reads and their errors, and the error
// texts of SQLite and of the connection itself.
#include "core/sqlite/sqlite_connection.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace qn {
namespace {

// Runs real SQL against in-memory databases to check how values are bound and read back by type,
// and which error texts come out. Each call opens a database of its own, so the tests cannot see
// each other's tables. A statement is prepared, then bound, then run or stepped, and its columns
// are read while a row is current.
SqliteConnection memory_db() {
    auto db = SqliteConnection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(db.has_value());
    return std::move(*db);
}

TEST(SqliteConnection, BindsNumberedParametersAndReadsTypedColumns) {
    auto db = memory_db();
    ASSERT_TRUE(db.execute_batch("CREATE TABLE t(i INTEGER, r REAL, s TEXT, n TEXT);").has_value());
    auto insert = db.prepare("INSERT INTO t VALUES (?1, 2.5, ?2, ?3)").value();
    // The explicit length 8 carries the text past its inner NUL, and the empty optional is stored
    // as NULL.
    ASSERT_TRUE(
        insert.bind_all(std::int64_t{7}, std::string_view("text\0nul", 8), std::optional<std::string_view>{})
            .has_value());
    ASSERT_TRUE(insert.run().has_value());
    EXPECT_EQ(db.last_insert_rowid(), 1);

    auto select = db.prepare("SELECT i, r, s, n FROM t").value();
    ASSERT_TRUE(select.step().value());
    EXPECT_EQ(select.column_int64(0).value(), 7);
    EXPECT_EQ(select.column_text(2).value(), std::string("text\0nul", 8));
    EXPECT_EQ(select.column_optional_text(3).value(), std::nullopt);
    EXPECT_EQ(select.column_optional_int64(0).value(), 7);
    // A column of another type is an error, not a conversion: 2.5 does not become 2.
    EXPECT_EQ(select.column_int64(1).error(), "Invalid column type Real at index: 1, name: r");
    EXPECT_EQ(select.column_text(3).error(), "Invalid column type Null at index: 3, name: n");
    // The optional reads allow for NULL only; text in place of an integer still fails.
    EXPECT_EQ(select.column_optional_int64(2).error(), "Invalid column type Text at index: 2, name: s");
    EXPECT_FALSE(select.step().value());
}

TEST(SqliteConnection, ErrorsCarrySqliteMessagesOrOurOwn) {
    auto db = memory_db();
    EXPECT_EQ(db.prepare("SELEC 1").error(), "near \"SELEC\": syntax error");
    EXPECT_EQ(db.execute_batch("SELECT * FROM missing;").error(), "no such table: missing");
    // A second statement is refused, while the trailing semicolon and newline below are accepted.
    EXPECT_EQ(db.prepare("SELECT 1; SELECT 2").error(), "statement text holds more than one statement");
    EXPECT_TRUE(db.prepare("SELECT 1;\n").has_value());

    auto statement = db.prepare("SELECT ?1, ?2").value();
    EXPECT_EQ(statement.bind_all(std::int64_t{1}).error(),
              "Wrong number of parameters passed to query. Got 1, needed 2");

    ASSERT_TRUE(db.execute_batch("CREATE TABLE u(x INTEGER NOT NULL);").has_value());
    auto insert = db.prepare("INSERT INTO u VALUES (?1)").value();
    // Binding NULL succeeds, since the constraint is checked only when the statement runs.
    ASSERT_TRUE(insert.bind_all(std::optional<std::int64_t>{}).has_value());
    EXPECT_EQ(insert.run().error(), "NOT NULL constraint failed: u.x");

    // SQLite takes the file name as a C string, which would end at the NUL and name another file,
    // "a".
    EXPECT_EQ(SqliteConnection::open(std::string("a\0b", 3), SQLITE_OPEN_READWRITE).error(),
              std::string("path cannot be turned into text: ") + std::string("a\0b", 3));
}

}  // namespace
}  // namespace qn
