// Tests of the per-day totals behind a window's counts: they must always equal the sums over the rows
// themselves, whoever wrote the rows, across day boundaries, and in files made before the totals existed.
#include "core/ledger/day_totals.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <expected>
#include <random>
#include <string>
#include <vector>

#include "core/ledger/ledger.hpp"
#include "ledger_fixture.hpp"

namespace qn {
namespace {

using test::LedgerTest;

constexpr std::int64_t day = millis_per_day;
constexpr std::int64_t d0 = 20'000 * day;  // a UTC midnight

// A second connection to the file that writes as another program would: plain SQL, no ledger.
class OtherWriter {
public:
    explicit OtherWriter(const std::filesystem::path& path)
        : connection_(SqliteConnection::open(path, SQLITE_OPEN_READWRITE)) {
        EXPECT_TRUE(connection_.has_value()) << connection_.error();
        if (connection_) {
            EXPECT_TRUE(connection_->set_busy_timeout(5'000).has_value());
        }
    }
    void run(const std::string& sql) {
        ASSERT_TRUE(connection_.has_value());
        auto done = connection_->execute_batch(sql);
        EXPECT_TRUE(done.has_value()) << sql << ": " << done.error();
    }

private:
    std::expected<SqliteConnection, std::string> connection_;
};

class DayTotalsTest : public LedgerTest {
protected:
    // The five figures summed over the rows themselves, the way the ledger read them before it kept totals.
    std::array<std::int64_t, 5> summed_rows(const std::string& account, std::int64_t since) {
        const std::string where =
            " FROM usage WHERE account_id='" + account + "' AND ts>=" + std::to_string(since);
        return {query_int("SELECT COUNT(*)" + where),
                query_int("SELECT COALESCE(SUM(prompt_tokens + completion_tokens), 0)" + where),
                query_int("SELECT COALESCE(SUM(status IS NULL), 0)" + where),
                query_int("SELECT COALESCE(SUM(status BETWEEN 200 AND 299), 0)" + where),
                query_int("SELECT COALESCE(SUM(CASE WHEN status BETWEEN 200 AND 299 THEN prompt_tokens + "
                          "completion_tokens ELSE 0 END), 0)" +
                          where)};
    }

    std::array<std::int64_t, 5> counted(const std::string& account, std::int64_t since) {
        auto counts = ledger_transaction<WindowCounts>(*ledger, [&](LedgerTransaction& t) {
            return t.window_counts(account, UtcTime::from_unix_millis(since));
        });
        EXPECT_TRUE(counts.has_value()) << counts.error();
        if (!counts) return {};
        // The mean is compared through the sums it comes from.
        const std::array<std::int64_t, 5> rows = summed_rows(account, since);
        const auto mean = counts->pending.average_tokens;
        EXPECT_EQ(mean.has_value(), rows[3] > 0);
        if (mean && rows[3] > 0) {
            EXPECT_DOUBLE_EQ(*mean, static_cast<double>(rows[4]) / static_cast<double>(rows[3]));
        }
        return {counts->usage.requests, counts->usage.tokens, counts->pending.pending, rows[3], rows[4]};
    }

    // Every window start that matters around the rows: midnights, a millisecond either side, mid-day,
    // before 1970, and after every row.
    void expect_counts_equal_rows(const std::string& context) {
        const std::vector<std::int64_t> starts = {
            d0 - 3 * day, d0 - day,     d0 - 1,
            d0,           d0 + 1,       d0 + day / 2,
            d0 + day,     d0 + 2 * day, 0,
            -day - 1,     -day,         -1,
            -5 * day,     d0 + 9 * day, INT64_C(-62135596800000),
        };
        for (const std::string account : {"a", "b", "c"}) {
            for (const std::int64_t since : starts) {
                EXPECT_EQ(counted(account, since), summed_rows(account, since))
                    << context << ", account " << account << ", since " << since;
            }
        }
    }
};

TEST_F(DayTotalsTest, WindowCountsEqualTheRowsWhoeverWritesThem) {
    std::mt19937_64 random(7);
    const std::array<std::int64_t, 6> statuses = {200, 299, 300, 429, 499, 500};
    auto some_ts = [&] {
        // Mostly around one midnight, some around the epoch's.
        const std::int64_t base = random() % 5 == 0 ? 0 : d0;
        return base + static_cast<std::int64_t>(random() % (4 * day)) - 2 * day;
    };
    auto some_account = [&] { return std::string(1, static_cast<char>('a' + random() % 3)); };

    // The program's own writes: admissions, answers, discards.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 300; ++i) {
        const std::int64_t id = begin(some_account(), some_ts());
        ids.push_back(id);
        switch (random() % 4) {
            case 0: break;  // left in flight
            case 1: ASSERT_TRUE(ledger_discard(*ledger, id).has_value()); break;
            default:
                ASSERT_TRUE(ledger_finish(*ledger, id,
                                          static_cast<std::uint16_t>(statuses[random() % statuses.size()]),
                                          static_cast<std::int64_t>(random() % 5000),
                                          static_cast<std::int64_t>(random() % 700))
                                .has_value());
        }
    }
    expect_counts_equal_rows("after the program's writes");

    // Another program's writes on the same file, including ones this one never makes.
    OtherWriter other(db_path());
    other.run(
        "INSERT INTO usage(account_id, ts, status, prompt_tokens, completion_tokens) VALUES "
        "('a', " +
        std::to_string(d0 + 5) + ", 200, 10, 20), ('b', " + std::to_string(-day) + ", NULL, 0, 0), ('c', " +
        std::to_string(d0 - 1) + ", 204, 3, 4)");
    other.run(
        "UPDATE usage SET status = 200, prompt_tokens = 1, completion_tokens = 2 WHERE status IS NULL "
        "AND id % 2 = 0");
    other.run("UPDATE usage SET ts = ts + " + std::to_string(day) + " WHERE id % 7 = 0");  // to another day
    other.run("UPDATE usage SET account_id = 'c' WHERE id % 11 = 0");  // to another account
    other.run("UPDATE usage SET ts = ts + 1 WHERE id % 13 = 0");       // mostly within its day
    other.run("UPDATE usage SET model = 'other' WHERE id % 3 = 0");    // changes no figure
    other.run("DELETE FROM usage WHERE id % 5 = 0");
    expect_counts_equal_rows("after another program's writes");

    // The clean-up of a start, and the removal of an account.
    ASSERT_TRUE(ledger_open(db_path(), *DataFolderLock::acquire(folder.path()).value()).has_value());
    ASSERT_TRUE(ledger_forget_account(*ledger, "b").has_value());
    expect_counts_equal_rows("after the clean-up and a removal");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM usage_days WHERE account_id = 'b'"), 0);
}

TEST_F(DayTotalsTest, AFileWithoutWholeTotalsGetsThemBuiltOnOpen) {
    const std::vector<std::string> damages = {
        // A file from before the totals existed.
        "DROP TRIGGER usage_days_insert; DROP TRIGGER usage_days_update; DROP TRIGGER usage_days_move; "
        "DROP TRIGGER usage_days_delete; DROP TABLE usage_days;",
        // Totals whose keeper of inserts is gone, so that they fell behind.
        "DROP TRIGGER usage_days_insert;",
    };
    for (const std::string& damage : damages) {
        SCOPED_TRACE(damage);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(ledger_finish(*ledger, begin(i % 2 ? "a" : "b", d0 - day + i * (day / 5)), 200, i, 1)
                            .has_value());
        }
        {
            OtherWriter other(db_path());
            other.run(damage);
            other.run(
                "INSERT INTO usage(account_id, ts, status, prompt_tokens, completion_tokens) VALUES "
                "('a', " +
                std::to_string(d0) + ", 200, 100, 1), ('b', " + std::to_string(d0 + 7) +
                ", 500, 9, 9), ('c', 5, NULL, 0, 0)");
        }
        ledger.reset();
        ledger = open();
        ASSERT_NE(ledger, nullptr);
        expect_counts_equal_rows("after the reopening");
        ASSERT_TRUE(ledger_finish(*ledger, begin("a", d0 + 1), 200, 1, 1).has_value());
        expect_counts_equal_rows("after a write in the reopened file");
    }
}

TEST(WindowSplit, RoundsUpToAMidnightOnBothSidesOfTheEpoch) {
    struct Case {
        std::int64_t since, day;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{day - 1, 1}, Case{day, 1}, Case{day + 1, 2},
                         Case{-1, 0}, Case{-day, -1}, Case{-day - 1, -1}, Case{-2 * day + 1, -1}}) {
        const WindowSplit split = split_window(c.since);
        EXPECT_EQ(split.first_whole_day, c.day) << c.since;
        EXPECT_EQ(split.rows_until_ms, c.day * day) << c.since;
    }
}

}  // namespace
}  // namespace qn
