// Tests of the usage ledger: its file (schema, WAL mode, owner-only, open errors), rows and transactions, the
// counts admission and the usage page read, blocks, threads and the WAL's size.
#include "core/ledger/ledger.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/ledger/token_count.hpp"
#include "core/time/utc_time_range.hpp"
#include "ledger_fixture.hpp"

namespace qn {
namespace {

using test::LedgerTest;

constexpr std::int64_t t0 = 1'750'000'000'000;  // some instant, in milliseconds
constexpr std::int64_t hour = 3'600'000;

UtcTime at(std::int64_t ms) {
    return UtcTime::from_unix_millis(ms);
}

TEST_F(LedgerTest, OpenCreatesSchemaInWalModeAndReopenKeepsRows) {
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('usage', 'blocks', "
                        "'usage_account_ts', 'usage_ts')"),
              4);
    EXPECT_EQ(query_int("PRAGMA synchronous"), 1);  // NORMAL
    auto mode = ledger->with_connection([](SqliteConnection& c) {
        auto s = c.prepare("PRAGMA journal_mode");
        (void)s->step();
        return s->column_text(0).value_or("");
    });
    EXPECT_EQ(mode, "wal");

    // Usage history is the user's own: the database and its WAL files are private to the owner.
    begin("a", t0 - 1);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info{};
        ASSERT_EQ(::stat((db_path().string() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }

    const std::int64_t id = begin("a", t0);
    ASSERT_TRUE(ledger_finish(*ledger, id, 200, 3, 4).has_value());
    ASSERT_TRUE(ledger_block(*ledger, "a", at(t0 + hour), "busy").has_value());
    ledger.reset();
    ledger = open();
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 2);
    EXPECT_EQ(ledger_window_usage(*ledger, "a", at(t0)).value(), (WindowUsage{1, 7}));
    EXPECT_TRUE(ledger_block_of(*ledger, "a", at(t0)).value().has_value());
}

TEST_F(LedgerTest, OpenFailsWithSqliteMessage) {
    auto missing_folder = ledger_open(folder.path() / "no-such-folder" / "usage.db");
    ASSERT_FALSE(missing_folder.has_value());
    EXPECT_EQ(missing_folder.error(), "unable to open database file");

    const auto junk = folder.path() / "junk.db";
    {
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("this is not a database, just some text long enough to fill a header....................",
                   f);
        std::fclose(f);
    }
    auto not_a_db = ledger_open(junk);
    ASSERT_FALSE(not_a_db.has_value());
    EXPECT_EQ(not_a_db.error(), "file is not a database");
}

TEST_F(LedgerTest, BeginFinishDiscardLifecycle) {
    const std::int64_t first = begin("a", t0, "gpt-x");
    const std::int64_t second = begin("a", t0 + 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage WHERE status IS NULL AND prompt_tokens = 0"), 2);

    ASSERT_TRUE(ledger_finish(*ledger, first, 201, 10, 20).has_value());
    ASSERT_TRUE(ledger_discard(*ledger, second).has_value());
    const auto rows = ledger_recent(*ledger, 10).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (RequestRow{"a", t0, "gpt-x", 201, 10, 20}));

    // Rows already gone: no error, nothing changes.
    EXPECT_TRUE(ledger_finish(*ledger, second, 200, 1, 1).has_value());
    EXPECT_TRUE(ledger_discard(*ledger, second).has_value());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 1);
}

// What an admission writes in a transaction stays only when the whole of it succeeds; a failed or throwing
// admission leaves no row behind and the ledger goes on serving.
TEST_F(LedgerTest, TransactionCommitsWholeOrNothing) {
    using Result = std::expected<std::int64_t, std::string>;
    auto committed = ledger_transaction<std::int64_t>(*ledger, [](LedgerTransaction& t) -> Result {
        EXPECT_EQ(t.window_usage("a", at(t0)).value(), (WindowUsage{0, 0}));
        auto id = t.begin("a", "m", at(t0));
        EXPECT_EQ(t.window_usage("a", at(t0)).value(), (WindowUsage{1, 0}));  // its own write is seen
        return id;
    });
    ASSERT_TRUE(committed.has_value());

    auto refused = ledger_transaction<std::int64_t>(*ledger, [](LedgerTransaction& t) -> Result {
        EXPECT_TRUE(t.begin("a", "m", at(t0 + 1)).has_value());
        return std::unexpected("refused");
    });
    EXPECT_EQ(refused.error(), "refused");
    EXPECT_THROW(
        (void)ledger_transaction<std::int64_t>(*ledger,
                                               [](LedgerTransaction& t) -> Result {
                                                   EXPECT_TRUE(t.begin("a", "m", at(t0 + 2)).has_value());
                                                   throw std::runtime_error("fault");
                                               }),
        std::runtime_error);

    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 1);
    EXPECT_EQ(query_int("SELECT id FROM usage"), *committed);
    EXPECT_EQ(begin("a", t0 + 3), *committed + 1);  // a fresh write works: nothing was left open
}

// The rows another reader of the file sees: what the ledger has committed, nothing of its open writes.
std::int64_t committed_rows(const std::filesystem::path& path, const std::string& where) {
    auto reader = SqliteConnection::open(path, SQLITE_OPEN_READONLY);
    EXPECT_TRUE(reader.has_value()) << reader.error();
    if (!reader) return -1;
    auto statement = reader->prepare("SELECT COUNT(*) FROM usage WHERE " + where);
    EXPECT_TRUE(statement.has_value()) << statement.error();
    if (!statement || !statement->step().value_or(false)) return -1;
    return statement->column_int64(0).value_or(-1);
}

// The gateway's writes are gathered into one transaction: nothing else has to happen for them to reach the
// file (the ledger commits them by itself, soon), and a refused admission undoes only its own row.
TEST_F(LedgerTest, GatheredWritesAreCommittedByThemselvesSoon) {
    using Result = std::expected<std::int64_t, std::string>;
    const auto admitted = ledger_transaction<std::int64_t>(
        *ledger, [](LedgerTransaction& t) -> Result { return t.begin("a", "m", at(t0)); });
    ASSERT_TRUE(admitted.has_value()) << admitted.error();
    ASSERT_TRUE(ledger_finish(*ledger, *admitted, 200, 3, 4).has_value());
    const auto refused = ledger_transaction<std::int64_t>(*ledger, [](LedgerTransaction& t) -> Result {
        EXPECT_TRUE(t.begin("a", "m", at(t0 + 1)).has_value());
        return std::unexpected("refused");
    });
    ASSERT_FALSE(refused.has_value());

    // Far longer than the delay, so that a loaded machine does not fail the test; the loop ends as soon as
    // the commit is seen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (committed_rows(db_path(), "status = 200") != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(Ledger::commit_delay);
    EXPECT_EQ(committed_rows(db_path(), "status = 200 AND prompt_tokens = 3"), 1);
    EXPECT_EQ(committed_rows(db_path(), "1"), 1);
}

// Closing the ledger commits what it gathered: an admission, its settlement and a later refused admission
// all in the last moments before the close leave exactly the settled row.
TEST_F(LedgerTest, TheCloseCommitsWhatWasGathered) {
    using Result = std::expected<std::int64_t, std::string>;
    const auto admitted = ledger_transaction<std::int64_t>(
        *ledger, [](LedgerTransaction& t) -> Result { return t.begin("a", "m", at(t0)); });
    ASSERT_TRUE(admitted.has_value()) << admitted.error();
    const auto refused = ledger_transaction<std::int64_t>(*ledger, [](LedgerTransaction& t) -> Result {
        EXPECT_TRUE(t.begin("a", "m", at(t0 + 1)).has_value());
        return std::unexpected("refused");
    });
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(ledger_finish(*ledger, *admitted, 201, 5, 6).has_value());
    ledger.reset();

    EXPECT_EQ(committed_rows(db_path(), "1"), 1);
    EXPECT_EQ(committed_rows(db_path(), "status = 201 AND completion_tokens = 6"), 1);
}

// While it lives no file of the process may grow past `limit` bytes, as on a full disk: a write that would
// make one longer fails (the signal such a write raises is ignored meanwhile).
class FileGrowthStop {
public:
    explicit FileGrowthStop(std::uintmax_t limit) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit capped = saved_;
        capped.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileGrowthStop() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileGrowthStop(const FileGrowthStop&) = delete;
    FileGrowthStop& operator=(const FileGrowthStop&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

// A commit that fails (a full disk) loses what it gathered. The admissions after it must not be gathered
// into commits that fail the same way, admitted and answered with no row left: they write straight to the
// file and fail while it takes no writes, and gathering resumes once one gets through.
TEST_F(LedgerTest, AfterAFailedCommitAdmissionsFailUntilTheFileTakesWritesAgain) {
    using Result = std::expected<std::int64_t, std::string>;
    const std::string model(512 * 1024, 'm');  // more than the log holds so far: every row makes it grow
    const auto admit = [&](std::int64_t ts) {
        return ledger_transaction<std::int64_t>(
            *ledger, [&](LedgerTransaction& t) -> Result { return t.begin("a", model, at(ts)); });
    };
    ASSERT_TRUE(admit(t0).has_value());
    ASSERT_EQ(query_int("SELECT COUNT(*) FROM usage"), 1);  // committed before the query
    {
        std::error_code no_log;
        const std::filesystem::path wal = db_path().string() + "-wal";
        const FileGrowthStop full(
            std::max(std::filesystem::file_size(db_path()), std::filesystem::file_size(wal, no_log)));
        const auto lost = admit(t0 + 1);
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 1);  // its commit failed and took the row along
        // Settling the lost row changes nothing, and proves nothing about the file.
        if (lost) {
            EXPECT_TRUE(ledger_finish(*ledger, *lost, 200, 1, 1).has_value());
        }
        EXPECT_FALSE(admit(t0 + 2).has_value());
        EXPECT_FALSE(admit(t0 + 3).has_value());
    }
    ASSERT_TRUE(admit(t0 + 4).has_value());
    ASSERT_TRUE(admit(t0 + 5).has_value());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 3);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage WHERE ts > " + std::to_string(t0 + 3)), 2);
}

TEST_F(LedgerTest, ValuesAreBoundNotSpliced) {
    const std::string hostile = "x'); DROP TABLE usage; --";
    begin(hostile, t0, hostile);
    ASSERT_TRUE(ledger_block(*ledger, hostile, at(t0 + 1), hostile).has_value());
    EXPECT_EQ(ledger_window_usage(*ledger, hostile, at(t0)).value().requests, 1);
    EXPECT_EQ(ledger_recent(*ledger, 1).value().at(0).model, hostile);
    EXPECT_EQ(ledger_block_of(*ledger, hostile, at(t0)).value()->reason, hostile);
}

TEST_F(LedgerTest, TokenCountsAreClampedBeforeStoring) {
    const std::int64_t id = begin("a", t0);
    ASSERT_TRUE(ledger_finish(*ledger, id, 200, LLONG_MAX, -5).has_value());
    const auto row = ledger_recent(*ledger, 1).value().at(0);
    EXPECT_EQ(row.prompt_tokens, max_token_count);
    EXPECT_EQ(row.completion_tokens, 0);
    // Many rows at the cap still sum without overflowing.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0), 200, LLONG_MAX, LLONG_MAX).has_value());
    }
    EXPECT_EQ(ledger_window_usage(*ledger, "a", at(t0)).value().tokens, max_token_count * 2001);
}

TEST_F(LedgerTest, WindowUsageCountsFromSinceAndIncludesInFlightRows) {
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 - 1), 200, 100, 100).has_value());  // before the window
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0), 200, 5, 6).has_value());          // at its start
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 + 9), 429, 1, 0).has_value());
    begin("a", t0 + 10);                                                               // in flight
    ASSERT_TRUE(ledger_finish(*ledger, begin("b", t0 + 1), 200, 50, 50).has_value());  // other account
    EXPECT_EQ(ledger_window_usage(*ledger, "a", at(t0)).value(), (WindowUsage{3, 12}));
    EXPECT_EQ(ledger_window_usage(*ledger, "nobody", at(t0)).value(), (WindowUsage{0, 0}));
}

TEST_F(LedgerTest, PendingStatsAverageOnlySuccessfulAnswers) {
    begin("a", t0);
    begin("a", t0 + 1);
    EXPECT_EQ(test::pending_stats(*ledger, "a", at(t0)).value(), (PendingStats{2, std::nullopt}));

    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 + 2), 500, 1000, 1000).has_value());
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 + 3), 200, 10, 20).has_value());
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 + 4), 299, 5, 10).has_value());
    ASSERT_TRUE(ledger_finish(*ledger, begin("a", t0 - 1), 200, 900, 900).has_value());  // outside
    EXPECT_EQ(test::pending_stats(*ledger, "a", at(t0)).value(), (PendingStats{2, 22.5}));
}

TEST_F(LedgerTest, HourlyBucketBoundaries) {
    const std::int64_t now = t0;
    begin("a", now);                 // at now: the last hour
    begin("b", now - hour + 1);      // the last hour
    begin("a", now - hour);          // the last hour too: it covers [now - 1 h, now]
    begin("a", now - 2 * hour);      // the hour before: [now - 2 h, now - 1 h)
    begin("a", now - 2 * hour - 1);  // the oldest hour
    begin("a", now - 3 * hour + 1);  // the oldest hour
    begin("a", now - 3 * hour);      // exactly hours x 1 h old: nowhere
    begin("a", now + 1);             // after now: nowhere
    const auto counts = ledger_hourly(*ledger, at(now), 3).value();
    EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 1, 3}));

    EXPECT_EQ(ledger_hourly(*ledger, at(now), 0).value(), std::vector<std::int64_t>{});
    EXPECT_EQ(ledger_hourly(*ledger, at(now - 10 * hour), 2).value(), (std::vector<std::int64_t>{0, 0}));
}

TEST_F(LedgerTest, HourlyCountIsBounded) {
    EXPECT_EQ(ledger_hourly(*ledger, at(t0), max_hourly_hours).value().size(), max_hourly_hours);
    auto refused = ledger_hourly(*ledger, at(t0), UINT32_MAX);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
}

TEST_F(LedgerTest, RecentIsNewestFirstAndCapped) {
    begin("a", t0 + 2, "two");
    begin("a", t0 + 1, "one");
    begin("a", t0 + 3, "three");
    const auto rows = ledger_recent(*ledger, 2).value();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].model, "three");
    EXPECT_EQ(rows[1].model, "two");
    EXPECT_EQ(rows[0].status, std::nullopt);
    EXPECT_TRUE(ledger_recent(*ledger, 0).value().empty());
    EXPECT_EQ(ledger_recent(*ledger, UINT32_MAX).value().size(), 3u);
}

TEST_F(LedgerTest, RecentFailsWholeOnAColumnOfTheWrongType) {
    begin("a", t0 + 1);
    sql("INSERT INTO usage(account_id, ts, model, status) VALUES ('b', " + std::to_string(t0) +
        ", 'm', 'teapot')");
    auto rows = ledger_recent(*ledger, 10);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), "Invalid column type Text at index: 3, name: status");
}

TEST_F(LedgerTest, BlockUpsertExpiryAndReason) {
    const UtcTime now = at(t0);
    EXPECT_EQ(ledger_block_of(*ledger, "a", now).value(), std::nullopt);

    ASSERT_TRUE(ledger_block(*ledger, "a", at(t0 + hour), "quota").has_value());
    EXPECT_EQ(ledger_block_of(*ledger, "a", now).value(), (Block{at(t0 + hour), "quota"}));

    // A later write replaces the block even with an earlier end.
    ASSERT_TRUE(ledger_block(*ledger, "a", at(t0 + 1), "short").has_value());
    EXPECT_EQ(ledger_block_of(*ledger, "a", now).value(), (Block{at(t0 + 1), "short"}));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM blocks"), 1);

    // Ending exactly now is no block; one millisecond later is.
    ASSERT_TRUE(ledger_block(*ledger, "a", now, "").has_value());
    EXPECT_EQ(ledger_block_of(*ledger, "a", now).value(), std::nullopt);
    EXPECT_TRUE(ledger_block_of(*ledger, "a", at(t0 - 1)).value().has_value());

    sql("INSERT INTO blocks(account_id, until, reason) VALUES ('n', " + std::to_string(t0 + 5) + ", NULL)");
    EXPECT_EQ(ledger_block_of(*ledger, "n", now).value(), (Block{at(t0 + 5), ""}));

    // An end that no date-time can hold reads as no block.
    sql("INSERT INTO blocks(account_id, until, reason) VALUES ('far', 9223372036854775807, 'x')");
    EXPECT_EQ(ledger_block_of(*ledger, "far", now).value(), std::nullopt);

    // An end beyond the handled range (a huge Retry-After, say) is stored as the range's last millisecond.
    const UtcTime beyond{std::chrono::sys_seconds{std::chrono::seconds{LLONG_MAX / 2}}, 0};
    ASSERT_TRUE(ledger_block(*ledger, "long", beyond, "x").has_value());
    EXPECT_EQ(ledger_block_of(*ledger, "long", now).value()->until.seconds, utc_time_max().seconds);

    sql("INSERT INTO blocks(account_id, until, reason) VALUES ('bad', 'soon', 'x')");
    EXPECT_EQ(ledger_block_of(*ledger, "bad", now).error(),
              "Invalid column type Text at index: 0, name: until");
}

TEST_F(LedgerTest, ForgetAccountRemovesOnlyThatAccount) {
    begin("a", t0);
    begin("a", t0 + 1);
    begin("b", t0);
    ASSERT_TRUE(ledger_block(*ledger, "a", at(t0 + hour), "r").has_value());
    ASSERT_TRUE(ledger_block(*ledger, "b", at(t0 + hour), "r").has_value());
    ASSERT_TRUE(ledger_forget_account(*ledger, "a").has_value());
    EXPECT_EQ(ledger_window_usage(*ledger, "a", at(0)).value().requests, 0);
    EXPECT_EQ(ledger_window_usage(*ledger, "b", at(0)).value().requests, 1);
    EXPECT_EQ(ledger_block_of(*ledger, "a", at(t0)).value(), std::nullopt);
    EXPECT_TRUE(ledger_block_of(*ledger, "b", at(t0)).value().has_value());
}

TEST_F(LedgerTest, ConcurrentUseFromSeveralThreads) {
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::vector<std::int64_t>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::string account = "acc" + std::to_string(t % 2);
            for (int i = 0; i < per_thread; ++i) {
                auto id = ledger_begin(*ledger, account, "m", at(t0 + i));
                ASSERT_TRUE(id.has_value()) << id.error();
                ids[t].push_back(*id);
                ASSERT_TRUE(ledger_window_usage(*ledger, account, at(t0)).has_value());
                ASSERT_TRUE(ledger_finish(*ledger, *id, 200, 1, 1).has_value());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Every insert got its own id back, and every row was finished.
    std::set<std::int64_t> unique;
    for (const auto& list : ids) {
        unique.insert(list.begin(), list.end());
    }
    EXPECT_EQ(unique.size(), std::size_t{threads * per_thread});
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage WHERE status = 200"), threads * per_thread);
    EXPECT_EQ(ledger_window_usage(*ledger, "acc0", at(t0)).value(), (WindowUsage{800, 1600}));
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

// The write-ahead log is copied back and started over as the ledger is written: it stays bounded instead of
// growing with every row (its copying runs apart from the commits).
TEST_F(LedgerTest, TheWriteAheadLogStaysBounded) {
    const auto wal = std::filesystem::path(db_path().string() + "-wal");
    const std::uintmax_t page = static_cast<std::uintmax_t>(query_int("PRAGMA page_size"));
    // Each attempt (begin and finish) writes several pages; this many write many times the threshold.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(
            ledger_finish(*ledger, begin("acc" + std::to_string(i % 7), t0 + i), 200, 1, 1).has_value());
    }
    const std::uintmax_t bound = 2 * WalCheckpointer::fallback_pages * (page + 24);
    EXPECT_LT(std::filesystem::file_size(wal), bound);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage"), 3000);
}

// A log that cannot start over (commits keep coming while it is copied) stays past the threshold: a copy is
// due again only once it has grown by another threshold, not after every commit, and at the threshold again
// once it has started over.
TEST(LogCopySchedule, ACopyIsDueOncePerThresholdOfGrowth) {
    LogCopySchedule schedule(1000);
    const auto copies = [&](int from, int to) {
        int due = 0;
        for (int pages = from; pages < to; pages += 3) due += schedule.copy_due(pages) ? 1 : 0;
        return due;
    };
    EXPECT_EQ(copies(1, 1000), 0);
    EXPECT_EQ(copies(1000, 2000), 1);
    EXPECT_EQ(copies(2000, 3500), 2);  // due at 2000 and at 3000
    EXPECT_EQ(copies(1, 50), 0);       // started over
    EXPECT_EQ(copies(1003, 1500), 1);
}

}  // namespace
}  // namespace qn
