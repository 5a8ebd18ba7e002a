// The ledger's schema and statements, and each operation run over the one connection under its mutex.
#include "core/ledger/ledger.hpp"

#include <array>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "core/ledger/day_totals.hpp"
#include "core/ledger/token_count.hpp"
#include "core/time/utc_time_range.hpp"

namespace qn {

namespace {

constexpr int busy_timeout_ms = 5'000;

constexpr std::string_view schema_batch =
    "PRAGMA journal_mode=WAL;\n"
    "CREATE TABLE IF NOT EXISTS usage (\n"
    "id INTEGER PRIMARY KEY,\n"
    "account_id TEXT NOT NULL,\n"
    "ts INTEGER NOT NULL,\n"
    "model TEXT,\n"
    "status INTEGER,\n"
    "prompt_tokens INTEGER NOT NULL DEFAULT 0,\n"
    "completion_tokens INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS usage_account_ts ON usage(account_id, ts);\n"
    "CREATE TABLE IF NOT EXISTS blocks (\n"
    "account_id TEXT PRIMARY KEY,\n"
    "until INTEGER NOT NULL,\n"
    "reason TEXT\n"
    ");";

// Indexes beyond the base schema, for large files: the usage page lists and buckets rows by time across all
// accounts, and the admission queries read their columns from the index alone instead of from every row.
constexpr std::string_view extra_indexes =
    "CREATE INDEX IF NOT EXISTS usage_ts ON usage(ts);\n"
    "CREATE INDEX IF NOT EXISTS usage_account_ts_counts "
    "ON usage(account_id, ts, status, prompt_tokens, completion_tokens);";

// WAL with NORMAL keeps the database consistent across crashes without a disk flush per write; the setting
// belongs to the connection, not to the file.
constexpr std::string_view connection_settings = "PRAGMA synchronous=NORMAL;";

constexpr std::string_view insert_usage = "INSERT INTO usage(account_id, ts, model) VALUES (?1, ?2, ?3)";
constexpr std::string_view finish_usage =
    "UPDATE usage SET status=?2, prompt_tokens=?3, completion_tokens=?4 WHERE id=?1";
constexpr std::string_view discard_usage = "DELETE FROM usage WHERE id=?1";
constexpr std::string_view discard_stale_usage = "DELETE FROM usage WHERE status IS NULL";
constexpr std::string_view hourly_counts =
    "SELECT (?2 - ts - 1) / 3600000, COUNT(*) FROM usage WHERE ts > ?1 AND ts <= ?2 GROUP BY 1";
constexpr std::string_view recent_rows =
    "SELECT account_id, ts, model, status, prompt_tokens, completion_tokens FROM usage ORDER BY ts DESC "
    "LIMIT ?1";
constexpr std::string_view upsert_block =
    "INSERT INTO blocks(account_id, until, reason) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(account_id) DO UPDATE SET until=excluded.until, reason=excluded.reason";
constexpr std::string_view block_of_sql = "SELECT until, reason FROM blocks WHERE account_id=?1";
constexpr std::string_view forget_usage = "DELETE FROM usage WHERE account_id=?1";
// The triggers bring the days of a removed account to zero as its rows go, and leave them behind.
constexpr std::string_view forget_days = "DELETE FROM usage_days WHERE account_id=?1 AND requests=0";
constexpr std::string_view forget_block = "DELETE FROM blocks WHERE account_id=?1";
constexpr std::string_view begin_immediate = "BEGIN IMMEDIATE";
constexpr std::string_view commit = "COMMIT";
constexpr std::string_view roll_back = "ROLLBACK";
constexpr std::string_view savepoint = "SAVEPOINT admission";
constexpr std::string_view release_savepoint = "RELEASE admission";
constexpr std::string_view undo_to_savepoint = "ROLLBACK TO admission";

constexpr std::int64_t millis_per_hour = 3'600'000;

using Error = std::unexpected<std::string>;

// Milliseconds of an instant as stored; an instant outside the handled date range is held at its ends so
// that the conversion cannot overflow.
std::int64_t stored_millis(UtcTime time) {
    if (is_representable(time)) {
        return time.unix_millis();
    }
    return (time < utc_time_min() ? utc_time_min() : utc_time_max()).unix_millis();
}

// The kept statement of `sql` with `values` bound to parameters 1..N, ready to run or step.
template <typename... Values>
std::expected<StatementLease, std::string> bound_statement(SqliteConnection& connection, std::string_view sql,
                                                           const Values&... values) {
    auto statement = connection.prepare_kept(sql);
    if (!statement) {
        return Error(std::move(statement.error()));
    }
    if (auto bound = (*statement)->bind_all(values...); !bound) {
        return Error(std::move(bound.error()));
    }
    return std::move(*statement);
}

// Prepares `sql`, binds `values` to parameters 1..N and runs it to its end.
template <typename... Values>
std::expected<void, std::string> execute(SqliteConnection& connection, std::string_view sql,
                                         const Values&... values) {
    auto statement = bound_statement(connection, sql, values...);
    if (!statement) {
        return Error(std::move(statement.error()));
    }
    return (*statement)->run();
}

// The first N columns of the row a statement stands on, as integers.
template <std::size_t N>
std::expected<std::array<std::int64_t, N>, std::string> int64_columns(const SqliteStatement& statement) {
    std::array<std::int64_t, N> columns{};
    for (std::size_t i = 0; i < N; ++i) {
        auto value = statement.column_int64(static_cast<int>(i));
        if (!value) {
            return Error(std::move(value.error()));
        }
        columns[i] = *value;
    }
    return columns;
}

// The integer columns of the one row a query answers (an aggregate, say).
template <std::size_t N, class... Values>
std::expected<std::array<std::int64_t, N>, std::string> single_int64_row(SqliteConnection& connection,
                                                                         std::string_view sql,
                                                                         const Values&... values) {
    auto statement = bound_statement(connection, sql, values...);
    if (!statement) {
        return Error(std::move(statement.error()));
    }
    if (auto row = (*statement)->step(); !row) {
        return Error(std::move(row.error()));
    }
    return int64_columns<N>(**statement);
}

// Creates a missing database file readable by its owner only; SQLite gives its WAL and shared-memory files
// the database file's mode. Failures are left to SQLite's own open, which reports them.
void create_private_file(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) {
        return;  // not a file name; the open refuses it
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

std::expected<std::shared_ptr<Ledger>, std::string> open_connection(const std::filesystem::path& path) {
    create_private_file(path);
    auto connection = SqliteConnection::open(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!connection) {
        return Error(std::move(connection.error()));
    }
    if (auto r = connection->set_busy_timeout(busy_timeout_ms); !r) {
        return Error(std::move(r.error()));
    }
    if (auto r = connection->execute_batch(schema_batch); !r) {
        return Error(std::move(r.error()));
    }
    if (auto r = connection->execute_batch(extra_indexes); !r) {
        return Error(std::move(r.error()));
    }
    if (auto r = ensure_day_totals(*connection); !r) {
        return Error(std::move(r.error()));
    }
    if (auto r = connection->execute_batch(connection_settings); !r) {
        return Error(std::move(r.error()));
    }
    // Without a checkpointer of its own (it could not open the file a second time) SQLite checkpoints as
    // usual.
    auto checkpointer = WalCheckpointer::start(path);
    return std::make_shared<Ledger>(std::move(*connection),
                                    checkpointer ? std::move(*checkpointer) : nullptr);
}

}  // namespace

std::expected<std::shared_ptr<Ledger>, std::string> ledger_open(const std::filesystem::path& path) {
    return open_connection(path);
}

std::expected<std::shared_ptr<Ledger>, std::string> ledger_open(const std::filesystem::path& path,
                                                                const DataFolderLock& /*lock*/) {
    auto ledger = open_connection(path);
    if (!ledger) {
        return ledger;
    }
    // Best effort: rows that cannot be cleared now (a full disk) stay until a later start, and the ledger
    // opens all the same.
    (void)(*ledger)->with_connection(
        [](SqliteConnection& connection) { return execute(connection, discard_stale_usage); });
    return ledger;
}

std::expected<std::int64_t, std::string> ledger_begin(Ledger& ledger, std::string_view account_id,
                                                      std::string_view model, UtcTime now) {
    return ledger.with_connection([&](SqliteConnection& connection) {
        return LedgerTransaction(connection).begin(account_id, model, now);
    });
}

std::expected<void, std::string> ledger_finish(Ledger& ledger, std::int64_t row_id, std::uint16_t status,
                                               std::int64_t prompt_tokens, std::int64_t completion_tokens) {
    return ledger.gather([&](SqliteConnection& connection) {
        return execute(connection, finish_usage, row_id, std::int64_t{status},
                       clamp_token_count(prompt_tokens), clamp_token_count(completion_tokens));
    });
}

std::expected<void, std::string> ledger_discard(Ledger& ledger, std::int64_t row_id) {
    return ledger.gather(
        [&](SqliteConnection& connection) { return execute(connection, discard_usage, row_id); });
}

std::expected<WindowUsage, std::string> ledger_window_usage(Ledger& ledger, std::string_view account_id,
                                                            UtcTime since) {
    return ledger.with_connection([&](SqliteConnection& connection) {
        return LedgerTransaction(connection).window_usage(account_id, since);
    });
}

std::expected<std::vector<std::int64_t>, std::string> ledger_hourly(Ledger& ledger, UtcTime now,
                                                                    std::uint32_t hours) {
    if (hours > max_hourly_hours) {
        return Error("小时数超出上限（" + std::to_string(max_hourly_hours) + "）");
    }
    const std::int64_t end = stored_millis(now);
    const std::int64_t start = end - std::int64_t{hours} * millis_per_hour;
    return ledger.with_connection(
        [&](SqliteConnection& connection) -> std::expected<std::vector<std::int64_t>, std::string> {
            std::vector<std::int64_t> counts(hours, 0);
            auto statement = bound_statement(connection, hourly_counts, start, end);
            if (!statement) {
                return Error(std::move(statement.error()));
            }
            for (;;) {
                auto row = (*statement)->step();
                if (!row) {
                    return Error(std::move(row.error()));
                }
                if (!*row) {
                    break;
                }
                auto columns = int64_columns<2>(**statement);
                if (!columns) {
                    return Error(std::move(columns.error()));
                }
                const auto [hours_ago, count] = *columns;
                // Compared as unsigned so that a negative bucket is dropped with the too-old ones.
                const auto bucket = static_cast<std::uint64_t>(hours_ago);
                if (bucket < hours) {
                    counts[hours - 1 - bucket] = count;
                }
            }
            return counts;
        });
}

std::expected<std::vector<RequestRow>, std::string> ledger_recent(Ledger& ledger, std::uint32_t limit) {
    return ledger.with_connection(
        [&](SqliteConnection& connection) -> std::expected<std::vector<RequestRow>, std::string> {
            auto statement = bound_statement(connection, recent_rows, std::int64_t{limit});
            if (!statement) {
                return Error(std::move(statement.error()));
            }
            std::vector<RequestRow> rows;
            for (;;) {
                auto more = (*statement)->step();
                if (!more) {
                    return Error(std::move(more.error()));
                }
                if (!*more) {
                    break;
                }
                auto account_id = (*statement)->column_text(0);
                auto ts = (*statement)->column_int64(1);
                auto model = (*statement)->column_optional_text(2);
                auto status = (*statement)->column_optional_int64(3);
                auto prompt = (*statement)->column_int64(4);
                auto completion = (*statement)->column_int64(5);
                if (!account_id) return Error(std::move(account_id.error()));
                if (!ts) return Error(std::move(ts.error()));
                if (!model) return Error(std::move(model.error()));
                if (!status) return Error(std::move(status.error()));
                if (!prompt) return Error(std::move(prompt.error()));
                if (!completion) return Error(std::move(completion.error()));
                rows.push_back(RequestRow{std::move(*account_id), *ts, std::move(*model), *status, *prompt,
                                          *completion});
            }
            return rows;
        });
}

std::expected<void, std::string> ledger_block(Ledger& ledger, std::string_view account_id, UtcTime until,
                                              std::string_view reason) {
    return ledger.with_connection([&](SqliteConnection& connection) {
        return execute(connection, upsert_block, account_id, stored_millis(until), reason);
    });
}

std::expected<std::optional<Block>, std::string> ledger_block_of(Ledger& ledger, std::string_view account_id,
                                                                 UtcTime now) {
    return ledger.with_connection([&](SqliteConnection& connection) {
        return LedgerTransaction(connection).block_of(account_id, now);
    });
}

std::expected<void, std::string> ledger_forget_account(Ledger& ledger, std::string_view account_id) {
    return ledger.with_connection([&](SqliteConnection& connection) -> std::expected<void, std::string> {
        if (auto r = execute(connection, forget_usage, account_id); !r) {
            return r;
        }
        if (auto r = execute(connection, forget_days, account_id); !r) {
            return r;
        }
        return execute(connection, forget_block, account_id);
    });
}

std::expected<std::int64_t, std::string> LedgerTransaction::begin(std::string_view account_id,
                                                                  std::string_view model, UtcTime now) {
    if (auto r = execute(connection_, insert_usage, account_id, stored_millis(now), model); !r) {
        return Error(std::move(r.error()));
    }
    return connection_.last_insert_rowid();
}

std::expected<WindowCounts, std::string> LedgerTransaction::window_counts(std::string_view account_id,
                                                                          UtcTime since) {
    const std::int64_t since_ms = stored_millis(since);
    const WindowSplit split = split_window(since_ms);
    auto columns = single_int64_row<5>(connection_, window_counts_sql, account_id, since_ms,
                                       split.rows_until_ms, split.first_whole_day);
    if (!columns) {
        return Error(std::move(columns.error()));
    }
    const auto [requests, tokens, pending, successes, success_tokens] = *columns;
    WindowCounts counts{{requests, tokens}, {pending, std::nullopt}};
    if (successes > 0) {
        counts.pending.average_tokens = static_cast<double>(success_tokens) / static_cast<double>(successes);
    }
    return counts;
}

std::expected<WindowUsage, std::string> LedgerTransaction::window_usage(std::string_view account_id,
                                                                        UtcTime since) {
    auto counts = window_counts(account_id, since);
    if (!counts) {
        return Error(std::move(counts.error()));
    }
    return counts->usage;
}

std::expected<PendingStats, std::string> LedgerTransaction::pending_stats(std::string_view account_id,
                                                                          UtcTime since) {
    auto counts = window_counts(account_id, since);
    if (!counts) {
        return Error(std::move(counts.error()));
    }
    return counts->pending;
}

std::expected<std::optional<Block>, std::string> LedgerTransaction::block_of(std::string_view account_id,
                                                                             UtcTime now) {
    auto statement = bound_statement(connection_, block_of_sql, account_id);
    if (!statement) {
        return Error(std::move(statement.error()));
    }
    auto row = (*statement)->step();
    if (!row) {
        return Error(std::move(row.error()));
    }
    if (!*row) {
        return std::optional<Block>{};
    }
    auto until_ms = (*statement)->column_int64(0);
    if (!until_ms) {
        return Error(std::move(until_ms.error()));
    }
    auto reason = (*statement)->column_optional_text(1);
    if (!reason) {
        return Error(std::move(reason.error()));
    }
    // An instant outside the handled range counts as now, i.e. as a block that has run out.
    const UtcTime until = utc_time_from_unix_millis(*until_ms).value_or(now);
    if (!(until > now)) {
        return std::optional<Block>{};
    }
    return std::optional<Block>{Block{until, reason->value_or(std::string{})}};
}

Ledger::Ledger(SqliteConnection connection, std::unique_ptr<WalCheckpointer> checkpointer)
    : checkpointer_(std::move(checkpointer)),
      connection_(std::move(connection)),
      deferred_commit_(commit_delay, [this] {
          std::lock_guard lock(mutex_);
          commit_gathered();
      }) {
    if (checkpointer_)
        connection_.on_wal_commit([raw = checkpointer_.get()](int pages) { return raw->log_grew(pages); });
}

Ledger::~Ledger() {
    deferred_commit_.stop();
    std::lock_guard lock(mutex_);
    commit_gathered();
}

void Ledger::open_gathering() {
    if (gathering_ || writes_failed_) return;
    // When the transaction cannot be begun (the file is busy past the timeout), the write goes on by
    // itself, committed as it is made.
    gathering_ = execute(connection_, begin_immediate).has_value();
}

void Ledger::gathered() {
    if (!gathering_) return;
    // Some failures (a full disk, an I/O error) roll the whole transaction back; then there is nothing left
    // to commit.
    gathering_ = connection_.in_transaction();
    if (gathering_) {
        deferred_commit_.arm();
    } else {
        writes_failed_ = true;
    }
}

void Ledger::commit_gathered() noexcept {
    if (!gathering_) return;
    gathering_ = false;
    try {
        // A commit that fails leaves the writes undone: rows left without a status are deleted at the next
        // start, and the writes that follow are made by themselves, so that they fail where they are made.
        if (!execute(connection_, commit)) {
            (void)execute(connection_, roll_back);
            writes_failed_ = true;
        }
    } catch (...) {
    }
}

namespace ledger_detail {

std::expected<void, std::string> open_savepoint(SqliteConnection& connection) {
    return execute(connection, savepoint);
}

std::expected<void, std::string> keep_savepoint(SqliteConnection& connection) {
    return execute(connection, release_savepoint);
}

void undo_savepoint(SqliteConnection& connection) noexcept {
    try {
        // Both fail only when an error already rolled the whole transaction back.
        (void)execute(connection, undo_to_savepoint);
        (void)execute(connection, release_savepoint);
    } catch (...) {
    }
}

}  // namespace ledger_detail

}  // namespace qn
