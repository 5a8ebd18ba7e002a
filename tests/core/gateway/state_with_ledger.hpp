// Helpers of the gateway tests that count usage: UTC instants from dates, the machine's zone set for a scope,
// and a gateway state over a fresh ledger that takes usage rows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "core/gateway/gateway_state.hpp"
#include "core/ledger/ledger.hpp"
#include "tests/core/ledger/ledger_fixture.hpp"
#include "tests/support/memory_key_store.hpp"

namespace qn::test {

inline UtcTime utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    const auto date = std::chrono::sys_days{std::chrono::year{year} / month / day};
    return {date + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second}, 0};
}

inline UtcTime plus_millis(UtcTime t, std::int64_t ms) {
    return UtcTime::from_unix_millis(t.unix_millis() + ms);
}

// Sets the machine's zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

// A gateway state over a ledger in a fresh folder, with a way to put usage rows into it.
class StateWithLedger : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ledger_open(folder.path() / "usage.db");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        ledger = *opened;
        state = new_gateway_state({}, "k", ledger, std::make_shared<test::MemoryKeyStore>()).value();
    }

    // A row begun at `at`: finished with `status` and `tokens` (all as prompt tokens), or in flight.
    void add_row(const std::string& account, UtcTime at, std::optional<std::uint16_t> status,
                 std::int64_t tokens = 0) {
        auto id = ledger_begin(*ledger, account, "m", at);
        ASSERT_TRUE(id.has_value()) << id.error();
        if (status) {
            auto done = ledger_finish(*ledger, *id, *status, tokens, 0);
            ASSERT_TRUE(done.has_value()) << done.error();
        }
    }

    void break_ledger() {
        auto done =
            ledger->with_connection([](SqliteConnection& c) { return c.execute_batch("DROP TABLE usage"); });
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    TemporaryFolder folder;
    std::shared_ptr<Ledger> ledger;
    std::shared_ptr<GatewayState> state;
};

}  // namespace qn::test
