// Helpers of the ledger tests: the in-flight figures read as admission reads them, and a ledger in a fresh
// folder with direct access to its tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/ledger/ledger.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn::test {

// The attempts in flight and the mean tokens, read as an admission reads them: inside a ledger transaction.
inline std::expected<PendingStats, std::string> pending_stats(Ledger& ledger, std::string_view account_id,
                                                              UtcTime since) {
    return ledger_transaction<PendingStats>(
        ledger, [&](LedgerTransaction& transaction) { return transaction.pending_stats(account_id, since); });
}

// A ledger in a fresh folder, with helpers to look at its tables directly.
class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override { ledger = open(); }

    std::shared_ptr<Ledger> open() {
        auto opened = ledger_open(db_path());
        EXPECT_TRUE(opened.has_value()) << opened.error();
        return opened ? *opened : nullptr;
    }

    [[nodiscard]] std::filesystem::path db_path() const { return folder.path() / "usage.db"; }

    // Runs a statement without parameters directly on the ledger's connection.
    void sql(const std::string& text) {
        auto done = ledger->with_connection([&](SqliteConnection& c) { return c.execute_batch(text); });
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    // The first column of the first row of a query, as an integer.
    std::int64_t query_int(const std::string& text) {
        return ledger->with_connection([&](SqliteConnection& c) -> std::int64_t {
            auto statement = c.prepare(text);
            EXPECT_TRUE(statement.has_value()) << statement.error();
            EXPECT_TRUE(statement->step().value_or(false));
            return statement->column_int64(0).value_or(-1);
        });
    }

    std::int64_t begin(const std::string& account, std::int64_t ts_ms, const std::string& model = "m") {
        auto id = ledger_begin(*ledger, account, model, UtcTime::from_unix_millis(ts_ms));
        EXPECT_TRUE(id.has_value()) << id.error();
        return id.value_or(-1);
    }

    TemporaryFolder folder;
    std::shared_ptr<Ledger> ledger;
};

}  // namespace qn::test
