// Hot-path costs of the usage ledger on a large file: begin plus finish per attempt, and the queries the
// gateway (window usage, pending stats) and the usage page (hourly, recent) run, building the day totals of a
// file that has none, and removing an account.
// Usage: ledger_bench [rows=1000000] [accounts=50]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/ledger/ledger.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_us;
    double p99_us;
};

Figures measure(int runs, const std::function<void(int)>& body) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body(i);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

void report(const char* name, Figures f) {
    std::printf("%-28s median %10.1f us   p99 %10.1f us\n", name, f.median_us, f.p99_us);
}

template <typename T>
T check(std::expected<T, std::string> value) {
    if (!value) {
        std::fprintf(stderr, "ledger error: %s\n", value.error().c_str());
        std::exit(1);
    }
    return std::move(*value);
}

void check(std::expected<void, std::string> value) {
    if (!value) {
        std::fprintf(stderr, "ledger error: %s\n", value.error().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const int accounts = argc > 2 ? std::atoi(argv[2]) : 50;
    const qn::test::TemporaryFolder folder;
    auto ledger = check(qn::ledger_open(folder.path() / "usage.db"));

    // Rows spread over the last 30 days, as a month of heavy use would leave them.
    const qn::UtcTime now = qn::UtcTime::now();
    const std::int64_t now_ms = now.unix_millis();
    const std::int64_t span_ms = 30LL * 24 * 3'600'000;
    std::mt19937_64 random(42);
    const auto fill_start = Clock::now();
    ledger->with_connection([&](qn::SqliteConnection& c) {
        // One transaction of a million rows outgrows SQLite's default cache, which then writes the day
        // totals' pages out again and again; the connection is opened afresh below.
        check(c.execute_batch("PRAGMA cache_size=-262144; BEGIN;"));
        auto insert = check(
            c.prepare("INSERT INTO usage(account_id, ts, model, status, prompt_tokens, completion_tokens) "
                      "VALUES (?1, ?2, 'model', 200, ?3, ?4)"));
        for (long i = 0; i < rows; ++i) {
            const std::string account =
                "account-" + std::to_string(random() % static_cast<unsigned>(accounts));
            check(insert.bind_all(
                std::string_view(account), now_ms - static_cast<std::int64_t>(random() % span_ms),
                static_cast<std::int64_t>(random() % 4000), static_cast<std::int64_t>(random() % 1000)));
            check(insert.run());
            insert.reset();
        }
        check(c.execute_batch("COMMIT;"));
        // The program copies its log into the file as it goes; the fill's log would slow every read.
        check(c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    });
    std::printf("filled %ld rows over %d accounts in %.1f s\n", rows, accounts,
                std::chrono::duration<double>(Clock::now() - fill_start).count());
    // Measured as the program finds the file when it starts.
    ledger.reset();
    ledger = check(qn::ledger_open(folder.path() / "usage.db"));
    std::error_code ignored;
    std::printf(
        "file %.0f MB, log %.0f MB\n",
        static_cast<double>(std::filesystem::file_size(folder.path() / "usage.db", ignored)) / 1e6,
        static_cast<double>(std::filesystem::file_size(folder.path() / "usage.db-wal", ignored)) / 1e6);

    const qn::UtcTime day_ago = qn::UtcTime::from_unix_millis(now_ms - 24 * 3'600'000LL);
    report("begin + finish", measure(2000, [&](int i) {
               const std::string account = "account-" + std::to_string(i % accounts);
               const auto id = check(qn::ledger_begin(*ledger, account, "model", now));
               check(qn::ledger_finish(*ledger, id, 200, 100, 20));
           }));
    report(
        "window usage (1 day)", measure(500, [&](int i) {
            (void)check(qn::ledger_window_usage(*ledger, "account-" + std::to_string(i % accounts), day_ago));
        }));
    report("window usage (30 days)", measure(200, [&](int i) {
               (void)check(qn::ledger_window_usage(*ledger, "account-" + std::to_string(i % accounts),
                                                   qn::UtcTime::from_unix_millis(now_ms - span_ms)));
           }));
    report("pending stats (1 day)", measure(500, [&](int i) {
               const std::string account = "account-" + std::to_string(i % accounts);
               (void)check(
                   qn::ledger_transaction<qn::PendingStats>(*ledger, [&](qn::LedgerTransaction& transaction) {
                       return transaction.pending_stats(account, day_ago);
                   }));
           }));
    report("window counts (30 days)", measure(200, [&](int i) {
               const std::string account = "account-" + std::to_string(i % accounts);
               (void)check(
                   qn::ledger_transaction<qn::WindowCounts>(*ledger, [&](qn::LedgerTransaction& transaction) {
                       return transaction.window_counts(account,
                                                        qn::UtcTime::from_unix_millis(now_ms - span_ms));
                   }));
           }));
    report("hourly (24 h)", measure(100, [&](int) { (void)check(qn::ledger_hourly(*ledger, now, 24)); }));
    report("recent (500)", measure(100, [&](int) { (void)check(qn::ledger_recent(*ledger, 500)); }));

    // A file from before the day totals: they are built when it is opened.
    ledger->with_connection([&](qn::SqliteConnection& c) {
        check(
            c.execute_batch("DROP TABLE usage_days; DROP TRIGGER usage_days_insert; "
                            "DROP TRIGGER usage_days_update; DROP TRIGGER usage_days_move; "
                            "DROP TRIGGER usage_days_delete;"));
    });
    ledger.reset();
    report("open, building day totals",
           measure(1, [&](int) { ledger = check(qn::ledger_open(folder.path() / "usage.db")); }));
    report("remove an account", measure(std::min(accounts, 5), [&](int i) {
               check(qn::ledger_forget_account(*ledger, "account-" + std::to_string(i)));
           }));
}
