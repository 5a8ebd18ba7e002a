// Tests of admission: when an account's local limits or its provider's report (less the gateway's own use
// since then) refuse a request, the margin's bounds, and the refusal texts with their reset times.
#include "core/gateway/admission.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/gateway/quota_rows.hpp"
#include "core/ledger/ledger.hpp"
#include "tests/core/gateway/state_with_ledger.hpp"

namespace qn {
namespace {

using test::plus_millis;
using test::utc;

// A fixed time keeps the windows and reset texts stable. It is 02:00 in UTC and 10:00 in Shanghai,
// so rows from the last few minutes fall into the current day in both zones.
const UtcTime now = utc(2025, 3, 10, 2, 0);

// The cap fills both number fields of the limit. With the default window of one hour, a row begun
// 3601 seconds ago is outside it.
Limit rolling(Unit unit, double cap, std::string label, std::int64_t seconds = 3600) {
    return {unit, cap, cap, Window{Window::Rolling{seconds}}, std::move(label)};
}

// `hour` is when the day starts over, counted in zone `tz`, which need not be the zone that
// refusal texts are shown in.
Limit daily(Unit unit, double cap, std::string label, std::uint32_t hour = 0, std::string tz = "UTC") {
    return {unit, cap, cap, Window{Window::Calendar{Period::day, hour, 0, std::move(tz)}}, std::move(label)};
}

// The unit is free text here, unlike the Unit of a limit, and must match exactly to count: the
// table has a row in `Requests` with nothing left that refuses nothing. A row with `gates_free`
// false never refuses either.
QuotaItem item(std::string label, std::string unit, double left, std::optional<double> limit = std::nullopt,
               std::optional<UtcTime> resets_at = std::nullopt, bool gates_free = true) {
    return {std::move(label), std::move(unit), left, limit, resets_at, gates_free};
}

// The check as an admission runs it, inside one transaction of the ledger.
std::expected<std::optional<std::string>, std::string> check_in_transaction(const GatewayState& state,
                                                                            const Account& account,
                                                                            UtcTime at) {
    // The result has two layers: an outer error means the ledger failed, while an inner value is
    // the text of a refusal and its absence means the request is admitted.
    return ledger_transaction<std::optional<std::string>>(state.ledger(), [&](LedgerTransaction& ledger) {
        return check_local_limits(state, ledger, account, at);
    });
}

// A probe result taken `ms_ago` milliseconds before now (negative: after it).
QuotaCheck snapshot(std::int64_t ms_ago, std::vector<QuotaItem> items,
                    std::optional<std::string> error = {}) {
    // The sign is turned round, so 100'000 gives a report 100 seconds old and -60'000 one from a
    // minute ahead.
    return {plus_millis(now, -ms_ago), std::move(items), std::move(error)};
}

// Usage rows: `count` rows begun `seconds_ago` before now, finished with `status` (absent: still in flight).
struct Rows {
    // The defaults describe one successful request without tokens, begun 50 seconds ago. That is
    // later than the usual report of 100 seconds ago, so it counts as use since the report; a row
    // at 200 seconds is already part of what the provider reported.
    int count = 1;
    std::int64_t seconds_ago = 50;
    std::optional<std::uint16_t> status = 200;
    std::int64_t tokens = 0;
};

// Cases are filled by position, and fields left off the end keep their defaults. An absent refusal
// means the request must be admitted.
struct AdmissionCase {
    const char* name;
    std::vector<Limit> limits{};
    std::vector<Rows> rows{};
    std::optional<QuotaCheck> quota{};
    std::optional<std::string> refusal{};
    double margin = 0.9;
};

// The new request must still fit: nine rows leave room for a tenth, ten do not, and a row still in
// flight counts as one. With a cap of 2.5, one row admits a second request but two rows refuse a
// third.
const Limit hourly_10 = rolling(Unit::requests, 10, "每小时 10 次");
// Requests in flight have no token count yet, so each is estimated at the average of the
// successful ones. In the pending case 200 + 300 + 100 tokens are used, the average of the two
// successes is 250, and two in flight bring the total to 1100, above 1000. The refusal still shows
// the 600 really used. Without a successful row there is no average and nothing is added.
const Limit tokens_1000 = rolling(Unit::tokens, 1000, "每小时 tokens");
const Limit daily_tokens = daily(Unit::tokens, 100, "每日 tokens");
// So much is left that this row can never refuse by itself; it is there to show whether a limit of
// the same unit gives way to it.
const QuotaCheck gating_tokens = snapshot(100'000, {item("免费 tokens", "tokens", 1e6)});
// The day window in UTC ends at the next midnight, which is why this text has a reset time while
// those of rolling limits have none.
const std::string daily_tokens_hit = "已用到本地上限 200/100（每日 tokens），03-11 00:00 重置";
const Rows tokens_200{1, 50, 200, 200};
// With a margin of 0.9, a tenth of the limit of 50 is held back, which is 5. Twelve were left at
// the report: seven rows since then leave 5 and refuse, six leave 6 and admit.
const QuotaItem requests_50 = item("每日请求", "requests", 12, 50);

// The margin is kept within bounds. Given as 0.01 it is raised: with a limit of 100, one used
// request still passes, and refusal comes at 95 left, not 99. Given as 5 it is lowered to 1, so
// all 10 of 10 may be used. A row without a limit needs at least one request left. A report counts
// up to an age of exactly 1800 seconds and is ignored one millisecond later.
const AdmissionCase admission_cases[] = {
    {"no_limits_no_quota", {}, {{5}}, {}, {}},
    {"requests_below_cap", {hourly_10}, {{9}}, {}, {}},
    {"requests_at_cap_with_one_in_flight",
     {hourly_10},
     {{9}, {1, 10, std::nullopt}},
     {},
     "已用到本地上限 10/10（每小时 10 次）"},
    {"rows_before_the_window_do_not_count", {hourly_10}, {{10, 3601}}, {}, {}},
    {"fractional_cap_admits_one", {rolling(Unit::requests, 2.5, "x")}, {{1}}, {}, {}},
    {"fractional_cap_refuses_two",
     {rolling(Unit::requests, 2.5, "x")},
     {{2}},
     {},
     "已用到本地上限 2/2.5（x）"},
    {"tokens_with_pending_times_average",
     {tokens_1000},
     {{1, 50, 200, 200}, {1, 50, 200, 300}, {1, 50, 500, 100}, {2, 10, std::nullopt}},
     {},
     "已用到本地上限 600/1000（每小时 tokens）"},
    {"tokens_without_pending",
     {tokens_1000},
     {{1, 50, 200, 200}, {1, 50, 200, 300}, {1, 50, 500, 100}},
     {},
     {}},
    {"tokens_without_average_ignore_pending",
     {tokens_1000},
     {{1, 50, 500, 999}, {3, 10, std::nullopt}},
     {},
     {}},
    {"tokens_without_average_at_cap",
     {tokens_1000},
     {{1, 50, 429, 1000}},
     {},
     "已用到本地上限 1000/1000（每小时 tokens）"},
    {"first_hit_wins",
     {hourly_10, rolling(Unit::requests, 1, "second")},
     {{10}},
     {},
     "已用到本地上限 10/10（每小时 10 次）"},
    {"limits_before_provider_rows",
     {rolling(Unit::requests, 1, "local")},
     {{1}},
     snapshot(100'000, {item("每日请求", "requests", 0)}),
     "已用到本地上限 1/1（local）"},

    // Provider rows: the gateway's own use since the report is taken off what the provider reported.
    {"worked_example_refused",
     {},
     {{3, 200}, {7, 50}},
     snapshot(100'000, {requests_50}),
     "供应商报告的每日请求只剩 5 次"},
    {"worked_example_admitted", {}, {{3, 200}, {6, 50}}, snapshot(100'000, {requests_50}), {}},
    {"margin_raised_to_minimum", {}, {{1}}, snapshot(100'000, {item("r", "requests", 100, 100)}), {}, 0.01},
    {"margin_minimum_reached",
     {},
     {{5}},
     snapshot(100'000, {item("r", "requests", 100, 100)}),
     "供应商报告的r只剩 95 次",
     0.01},
    {"margin_allows_at_least_one", {}, {}, snapshot(100'000, {item("r", "requests", 3, 3)}), {}, 0.05},
    {"margin_allows_exactly_one",
     {},
     {{1}},
     snapshot(100'000, {item("r", "requests", 3, 3)}),
     "供应商报告的r只剩 2 次",
     0.05},
    {"margin_lowered_to_one",
     {},
     {{10}},
     snapshot(100'000, {item("r", "requests", 10, 10)}),
     "供应商报告的r只剩 0 次",
     5},
    {"row_without_limit_one_left", {}, {}, snapshot(100'000, {item("r", "requests", 1)}), {}},
    {"row_without_limit_none_left",
     {},
     {{1}},
     snapshot(100'000, {item("r", "requests", 1)}),
     "供应商报告的r只剩 0 次"},
    {"row_without_limit_half_left",
     {},
     {},
     snapshot(100'000, {item("r", "requests", 0.5)}),
     "供应商报告的r只剩 0.5 次"},
    {"used_beyond_report_shows_zero",
     {},
     {{4}},
     snapshot(100'000, {item("r", "requests", 2)}),
     "供应商报告的r只剩 0 次"},
    {"tokens_row_with_pending",
     {},
     {{1, 50, 200, 600}, {2, 10, std::nullopt}},
     snapshot(100'000, {item("免费额度", "tokens", 1000)}),
     "供应商报告的免费额度只剩 400 tokens"},
    {"tokens_row_without_pending",
     {},
     {{1, 50, 200, 600}},
     snapshot(100'000, {item("免费额度", "tokens", 1000)}),
     {}},
    {"other_units_and_non_gating_never_refuse",
     {},
     {{3}},
     snapshot(100'000, {item("u", "usd", 0), item("p", "percent", 0), item("n", "requests", 0, 10, {}, false),
                        item("c", "Requests", 0)}),
     {}},
    {"erroring_snapshot_gives_no_rows", {}, {}, snapshot(100'000, {item("r", "requests", 0)}, "timeout"), {}},
    {"snapshot_exactly_1800s_old_counts",
     {},
     {},
     snapshot(1'800'000, {item("r", "requests", 0)}),
     "供应商报告的r只剩 0 次"},
    {"snapshot_older_than_1800s_ignored", {}, {}, snapshot(1'800'001, {item("r", "requests", 0)}), {}},
    {"snapshot_from_the_future_counts",
     {},
     {},
     snapshot(-60'000, {item("r", "requests", 0)}),
     "供应商报告的r只剩 0 次"},
    {"row_reset_by_now_ignored", {}, {}, snapshot(100'000, {item("r", "requests", 0, {}, now)}), {}},

    // A calendar limit gives way to a provider row of the same unit while the report stands.
    {"calendar_limit_passed_over_for_fresh_row", {daily_tokens}, {tokens_200}, gating_tokens, {}},
    {"calendar_limit_counts_when_stale",
     {daily_tokens},
     {tokens_200},
     snapshot(1'800'001, {item("免费 tokens", "tokens", 1e6)}),
     daily_tokens_hit},
    {"calendar_limit_counts_when_erroring",
     {daily_tokens},
     {tokens_200},
     snapshot(100'000, {item("免费 tokens", "tokens", 1e6)}, "bad reply"),
     daily_tokens_hit},
    {"calendar_limit_counts_after_row_reset",
     {daily_tokens},
     {tokens_200},
     snapshot(100'000, {item("免费 tokens", "tokens", 1e6, {}, plus_millis(now, -1))}),
     daily_tokens_hit},
    {"calendar_limit_counts_beside_other_unit",
     {daily_tokens},
     {tokens_200},
     snapshot(100'000, {item("r", "requests", 1e6)}),
     daily_tokens_hit},
    {"rolling_limit_counts_beside_same_unit",
     {rolling(Unit::tokens, 100, "滚动")},
     {tokens_200},
     gating_tokens,
     "已用到本地上限 200/100（滚动）"},
};

class AdmissionTable : public test::StateWithLedger, public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(AdmissionTable, Decides) {
    // Reset times are written in the machine's zone, so it is pinned to UTC here; otherwise the
    // expected `03-11 00:00` would depend on where the test runs.
    const test::ScopedTimeZone zone("UTC");
    const AdmissionCase& c = GetParam();
    Account account;
    account.id = "acc";
    account.margin = c.margin;
    account.limits = c.limits;
    account.added_at = utc(2025, 1, 1);
    state->set_accounts({account});
    if (c.quota) state->store_quota_check("acc", *c.quota);
    for (const Rows& rows : c.rows) {
        for (int i = 0; i < rows.count; ++i) {
            // Each row is placed by its begin time, with seconds turned into milliseconds, and an
            // absent status leaves it in flight.
            add_row("acc", plus_millis(now, -rows.seconds_ago * 1000), rows.status, rows.tokens);
        }
    }
    add_row("other", plus_millis(now, -10'000), 200, 5000);  // another account's use never counts

    const auto decision = check_in_transaction(*state, account, now);
    // A failure of the ledger has to stop the test here, before the decision is read from the
    // result.
    ASSERT_TRUE(decision.has_value()) << decision.error();
    // The optionals are compared whole, so an unexpected refusal fails just as a wrong text does.
    EXPECT_EQ(*decision, c.refusal);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold no
// spaces or punctuation other than underscores.
INSTANTIATE_TEST_SUITE_P(Admission, AdmissionTable, ::testing::ValuesIn(admission_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using AdmissionState = test::StateWithLedger;

// Reset times are shown in the machine's zone, whatever zone the limit counts in.
TEST_F(AdmissionState, ResetTimesInTheMachinesZone) {
    const test::ScopedTimeZone zone("Asia/Shanghai");
    Account account;
    account.id = "acc";
    // The zone of the limit and that of the machine are the same here, so 04:00 appears unchanged
    // in the text.
    account.limits = {daily(Unit::requests, 1, "每日 1 次", 4, "Asia/Shanghai")};
    state->set_accounts({account});
    add_row("acc", plus_millis(now, -60'000), 200);
    // 10:00 in Shanghai: the day window restarts at 04:00 tomorrow.
    EXPECT_EQ(check_in_transaction(*state, account, now).value(),
              "已用到本地上限 1/1（每日 1 次），03-11 04:00 重置");

    // Only the local copy is changed, not the account held by the state, and the new label still
    // shows up below: the limits are taken from the account passed in. The window now restarts at
    // midnight UTC, which is 08:00 in Shanghai.
    account.limits = {daily(Unit::requests, 1, "UTC 每日", 0, "UTC")};
    EXPECT_EQ(check_in_transaction(*state, account, now).value(),
              "已用到本地上限 1/1（UTC 每日），03-11 08:00 重置");

    // With the limits gone, only the provider's row can refuse. Its reset at 16:05 UTC is 00:05 of
    // the next day in Shanghai, so the date in the text moves on as well.
    account.limits = {};
    state->store_quota_check(
        "acc", snapshot(100'000, {item("每日请求", "requests", 0, 100, utc(2025, 3, 10, 16, 5))}));
    EXPECT_EQ(check_in_transaction(*state, account, now).value(),
              "供应商报告的每日请求只剩 0 次，03-11 00:05 重置");
}

TEST_F(AdmissionState, LedgerErrorsEndTheCheck) {
    Account account;
    account.id = "acc";
    state->set_accounts({account});
    break_ledger();
    // With no limits and no report, the check has no use to look up, so even a broken ledger leads
    // to admission.
    EXPECT_TRUE(check_in_transaction(*state, account, now).value() == std::nullopt);  // nothing to count

    account.limits = {hourly_10};
    auto decision = check_in_transaction(*state, account, now);
    // Once a limit needs the rows, the failure is passed on as an error instead of being taken for
    // no use, which would let requests through uncounted.
    ASSERT_FALSE(decision.has_value());
    EXPECT_NE(decision.error().find("usage"), std::string::npos) << decision.error();

    // Clearing the limits leaves the report as the only reason to read the ledger: the use since
    // then has to be taken off the 12 left, so this path fails too.
    account.limits = {};
    state->store_quota_check("acc", snapshot(100'000, {requests_50}));
    EXPECT_FALSE(check_in_transaction(*state, account, now).has_value());
}

TEST_F(AdmissionState, SnapshotRowsCarryTheReportsTime) {
    Account account;
    account.id = "acc";
    state->set_accounts({account});
    // An account without a stored report gives an empty list, not an error.
    EXPECT_TRUE(quota_snapshot_rows(*state, account, now).empty());
    const QuotaCheck check =
        snapshot(100'000, {item("t", "tokens", 5, 9, utc(2025, 3, 11)), item("u", "usd", 1)});
    state->store_quota_check("acc", check);
    // The `usd` row is left out, as admission counts only requests and tokens. The remaining row
    // carries the time of the probe, not `now`, because use is taken off from that moment on.
    const std::vector<QuotaRow> expected = {
        {"t", "tokens", Unit::tokens, 5, 9, utc(2025, 3, 11), check.checked_at}};
    EXPECT_EQ(quota_snapshot_rows(*state, account, now), expected);
}

}  // namespace
}  // namespace qn
