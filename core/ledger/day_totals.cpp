// The per-day totals table of the ledger: its schema, the triggers that keep it, and its build from the rows.
#include "core/ledger/day_totals.hpp"

#include <array>

namespace qn {

namespace {

constexpr std::string_view table_sql =
    "CREATE TABLE usage_days (\n"
    "account_id TEXT NOT NULL,\n"
    "day INTEGER NOT NULL,\n"
    "requests INTEGER NOT NULL,\n"
    "tokens INTEGER NOT NULL,\n"
    "pending INTEGER NOT NULL,\n"
    "successes INTEGER NOT NULL,\n"
    "success_tokens INTEGER NOT NULL,\n"
    "PRIMARY KEY (account_id, day)\n"
    ") WITHOUT ROWID;\n";

// The triggers, in this order: a row added, changed within its day, moved to another day or account, deleted.
constexpr std::array<std::string_view, 4> trigger_names = {"usage_days_insert", "usage_days_update",
                                                           "usage_days_move", "usage_days_delete"};

std::string trigger(std::size_t which, std::string_view when) {
    return "CREATE TRIGGER " + std::string(trigger_names[which]) + " AFTER " + std::string(when) +
           " ON usage";
}

// What one usage row adds to its day, as SQL over a row alias (NEW or OLD, or a column list's own names).
struct Share {
    std::string day, tokens, pending, success, success_tokens;
};

Share share_of(const std::string& row) {
    const std::string ts = row + "ts";
    const std::string tokens = "(" + row + "prompt_tokens + " + row + "completion_tokens)";
    const std::string succeeded = "(" + row + "status BETWEEN 200 AND 299)";
    return {
        // Rounded towards the past for instants before 1970 too (SQLite's division truncates).
        .day = "((" + ts + " - ((" + ts + " % 86400000) + 86400000) % 86400000) / 86400000)",
        .tokens = tokens,
        .pending = "(" + row + "status IS NULL)",
        .success = "(CASE WHEN " + succeeded + " THEN 1 ELSE 0 END)",
        .success_tokens = "(CASE WHEN " + succeeded + " THEN " + tokens + " ELSE 0 END)",
    };
}

// Adds (sign "+") or takes away (sign "-") a row's share from its day, which exists while it has rows.
std::string apply_share(const std::string& row, char sign) {
    const Share s = share_of(row);
    const std::string op = std::string(" ") + sign + " ";
    return "UPDATE usage_days SET requests = requests" + op + "1, tokens = tokens" + op + s.tokens +
           ", pending = pending" + op + s.pending + ", successes = successes" + op + s.success +
           ", success_tokens = success_tokens" + op + s.success_tokens + " WHERE account_id = " + row +
           "account_id AND day = " + s.day + ";\n";
}

// Adds a new row's share to its day, creating the day's totals when it is the day's first row.
std::string add_row(const std::string& row) {
    const Share s = share_of(row);
    return "INSERT INTO usage_days VALUES (" + row + "account_id, " + s.day + ", 1, " + s.tokens + ", " +
           s.pending + ", " + s.success + ", " + s.success_tokens +
           ") ON CONFLICT (account_id, day) DO UPDATE SET requests = requests + 1, "
           "tokens = tokens + excluded.tokens, pending = pending + excluded.pending, "
           "successes = successes + excluded.successes, "
           "success_tokens = success_tokens + excluded.success_tokens;\n";
}

std::string triggers_sql() {
    const std::string same_day =
        "OLD.account_id IS NEW.account_id AND " + share_of("OLD.").day + " IS " + share_of("NEW.").day;
    const std::string counted_columns = "OF account_id, ts, status, prompt_tokens, completion_tokens";
    // A finished answer changes its row in place: one update of its day with the difference.
    const Share before = share_of("OLD."), after = share_of("NEW.");
    const std::string in_place = "UPDATE usage_days SET tokens = tokens - " + before.tokens + " + " +
                                 after.tokens + ", pending = pending - " + before.pending + " + " +
                                 after.pending + ", successes = successes - " + before.success + " + " +
                                 after.success + ", success_tokens = success_tokens - " +
                                 before.success_tokens + " + " + after.success_tokens +
                                 " WHERE account_id = NEW.account_id AND day = " + after.day + ";\n";
    return trigger(0, "INSERT") + " BEGIN\n" + add_row("NEW.") + "END;\n" +  //
           trigger(1, "UPDATE " + counted_columns) + " WHEN " + same_day + " BEGIN\n" + in_place + "END;\n" +
           trigger(2, "UPDATE " + counted_columns) + " WHEN NOT (" + same_day + ") BEGIN\n" +
           apply_share("OLD.", '-') + add_row("NEW.") + "END;\n" +  //
           trigger(3, "DELETE") + " BEGIN\n" + apply_share("OLD.", '-') + "END;\n";
}

std::string fill_sql() {
    const Share s = share_of("");
    return "INSERT INTO usage_days SELECT account_id, " + s.day + ", COUNT(*), SUM(" + s.tokens + "), SUM(" +
           s.pending + "), SUM(" + s.success + "), SUM(" + s.success_tokens + ") FROM usage GROUP BY 1, 2;\n";
}

std::expected<std::int64_t, std::string> parts_present(SqliteConnection& connection) {
    std::string names;
    for (std::string_view name : trigger_names)
        names += (names.empty() ? "'" : ", '") + std::string(name) + "'";
    auto statement = connection.prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name = 'usage_days') OR "
        "(type = 'trigger' AND tbl_name = 'usage' AND name IN (" +
        names + "))");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto row = statement->step(); !row) return std::unexpected(std::move(row.error()));
    return statement->column_int64(0);
}

std::expected<void, std::string> build(SqliteConnection& connection) {
    std::string sql = "DROP TABLE IF EXISTS usage_days;\n";
    for (std::string_view name : trigger_names) sql += "DROP TRIGGER IF EXISTS " + std::string(name) + ";\n";
    sql += table_sql;
    sql += fill_sql();
    sql += triggers_sql();
    return connection.execute_batch(sql);
}

}  // namespace

std::expected<void, std::string> ensure_day_totals(SqliteConnection& connection) {
    constexpr std::int64_t all_parts = 1 + trigger_names.size();
    if (auto present = parts_present(connection); present && *present == all_parts) return {};
    // Looked at again under the write lock: another process may be building them at this moment.
    if (auto begun = connection.execute_batch("BEGIN IMMEDIATE"); !begun) return begun;
    auto present = parts_present(connection);
    std::expected<void, std::string> built;
    if (!present) {
        built = std::unexpected(std::move(present.error()));
    } else if (*present != all_parts) {
        built = build(connection);
    }
    if (!built) {
        (void)connection.execute_batch("ROLLBACK");
        return built;
    }
    return connection.execute_batch("COMMIT");
}

WindowSplit split_window(std::int64_t since_ms) {
    // The ledger's instants lie within a few hundred thousand years of 1970, far from overflowing here.
    std::int64_t day = since_ms / millis_per_day;
    if (day * millis_per_day < since_ms) ++day;  // rounds up, for negative instants too
    return {day, day * millis_per_day};
}

// The rows before the split and the day totals from it on, added up by an outer query. SQLite runs the
// compound as a co-routine: joining the two sides instead would build a temporary table for each, every time.
const std::string_view window_counts_sql =
    "SELECT SUM(requests), SUM(tokens), SUM(pending), SUM(successes), SUM(success_tokens) FROM (\n"
    "SELECT COUNT(*) AS requests, COALESCE(SUM(prompt_tokens + completion_tokens), 0) AS tokens,\n"
    "COALESCE(SUM(status IS NULL), 0) AS pending, COALESCE(SUM(status BETWEEN 200 AND 299), 0) AS "
    "successes,\n"
    "COALESCE(SUM(CASE WHEN status BETWEEN 200 AND 299 THEN prompt_tokens + completion_tokens ELSE 0 END), "
    "0)\n"
    "AS success_tokens FROM usage WHERE account_id = ?1 AND ts >= ?2 AND ts < ?3\n"
    "UNION ALL\n"
    "SELECT COALESCE(SUM(requests), 0), COALESCE(SUM(tokens), 0), COALESCE(SUM(pending), 0),\n"
    "COALESCE(SUM(successes), 0), COALESCE(SUM(success_tokens), 0) FROM usage_days\n"
    "WHERE account_id = ?1 AND day >= ?4)";

}  // namespace qn
