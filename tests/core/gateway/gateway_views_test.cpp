// Tests of what the gateway shows the pages: each account's usage JSON (limits, blocks, the last 24 hours'
// counts, the provider's report), the routed-models list, and the /v1/models route reading the current state.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>
#include <vector>

#include "core/gateway/account_usage.hpp"
#include "core/gateway/model_list.hpp"
#include "core/gateway/routed_models.hpp"
#include "core/ledger/ledger.hpp"
#include "tests/core/gateway/state_with_ledger.hpp"

namespace qn {
namespace {

using test::plus_millis;
using test::utc;

// A fixed time, so that window edges can be worked out by hand: 02:00:30 UTC is 10:00:30 in
// Shanghai, so a day that resets at 08:00 there began at 00:00 UTC.
const UtcTime now = utc(2025, 3, 10, 2, 0, 30);

Account account(std::string id, std::string provider, std::vector<std::string> models = {},
                bool enabled = true) {
    Account a;
    a.id = std::move(id);
    a.provider_id = std::move(provider);
    a.label = a.id + " label";
    a.models = std::move(models);
    a.enabled = enabled;
    a.added_at = utc(2025, 1, 1);
    return a;
}

using GatewayViews = test::StateWithLedger;

TEST_F(GatewayViews, AccountUsageGoldenJson) {
    Account busy = account("busy", "openrouter");
    busy.quota_api = "https://openrouter.example/api/v1/key";
    // The cap and the exact amount differ on purpose in the first limit: 20 and 20.5 both appear
    // in the JSON. The token limit is missing from the expected text because the provider's fresh
    // report below already covers tokens; the quotes in the last label check the escaping.
    busy.limits = {
        {Unit::requests, 20, 20.5, Window{Window::Rolling{3600}}, "每小时"},
        {Unit::tokens, 1000, 1000, Window{Window::Calendar{Period::day, 0, 0, "UTC"}}, "每日 tokens"},
        {Unit::requests, 50, 50, Window{Window::Calendar{Period::day, 8, 0, "Asia/Shanghai"}},
         "每日\"次数\""},
    };
    Account idle = account("idle", "groq", {}, false);
    idle.quota_api = "https://groq.example/quota";  // no known reply shape
    state->set_accounts({busy, idle});

    // One minute old, hence checked_at 01:59:30Z, and recent enough to stand in for the account's
    // own token limit.
    const QuotaCheck check{
        plus_millis(now, -60'000), {{"免费 tokens", "tokens", 5e5, 1e6, std::nullopt, true}}, {}};
    state->store_quota_check("busy", check);
    // The rolling hour holds the first two rows, so used is 2. The third row lies at 00:00:30 UTC,
    // half a minute inside the Shanghai day, which makes that limit 3. The tokens of today are 120
    // + 30 = 150, and the row 25 hours back counts nowhere.
    add_row("busy", plus_millis(now, -30'000), 200, 120);
    add_row("busy", plus_millis(now, -20'000), std::nullopt);   // in flight: a request, no tokens
    add_row("busy", plus_millis(now, -7'200'000), 200, 30);     // before the hour, still today
    add_row("busy", plus_millis(now, -90'000'000), 200, 1000);  // before today
    // 90.5 seconds after now is 02:02:00.500Z. The fraction is printed here, while times on a
    // whole second are written without one.
    ASSERT_TRUE(ledger_block(*ledger, "busy", plus_millis(now, 90'500), "429 from upstream").has_value());
    ASSERT_TRUE(ledger_block(*ledger, "idle", now, "over").has_value());  // ends now: no block

    // Rows follow the order of the accounts, and the disabled account gets its row too, with zeros
    // and nulls where it has nothing to show.
    const auto rows = account_usage_rows(*state, *state->accounts(), now);
    EXPECT_EQ(
        account_usage_json(rows),
        R"([{"account_id":"busy","label":"busy label","enabled":true,)"
        R"("blocked_until":"2025-03-10T02:02:00.500Z","blocked_reason":"429 from upstream",)"
        R"("limits":[{"label":"每小时","unit":"requests","used":2,"cap":20.0,"amount":20.5,"resets_at":null},)"
        R"({"label":"每日\"次数\"","unit":"requests","used":3,"cap":50.0,"amount":50.0,)"
        R"("resets_at":"2025-03-11T00:00:00Z"}],)"
        R"("today_requests":3,"today_tokens":150,)"
        R"("remote":{"checked_at":"2025-03-10T01:59:30Z","items":[{"label":"免费 tokens","unit":"tokens",)"
        R"("left":500000.0,"limit":1000000.0,"resets_at":null,"gates_free":true}],"error":null},)"
        R"("remote_supported":true},)"
        R"({"account_id":"idle","label":"idle label","enabled":false,"blocked_until":null,)"
        R"("blocked_reason":null,"limits":[],"today_requests":0,"today_tokens":0,"remote":null,)"
        R"("remote_supported":false}])");
}

// Counterpart of the golden test, where a fresh token report hides the local token limit. A report
// that is too old or carries an error must not hide it, or the page would show no usable limit,
// yet the report itself is still handed on unchanged.
TEST_F(GatewayViews, StaleOrErroringReportsKeepEveryLimitAndStillShow) {
    Account a = account("a", "openrouter");
    a.limits = {
        {Unit::tokens, 1000, 1000, Window{Window::Calendar{Period::day, 0, 0, "UTC"}}, "每日 tokens"}};
    state->set_accounts({a});
    // The first report is 1,800,001 ms old, one millisecond past half an hour. The second is only
    // a second old but has an error and no items. Each is stored over the one before.
    for (const QuotaCheck& check :
         {QuotaCheck{plus_millis(now, -1'800'001), {{"t", "tokens", 5, 10, std::nullopt, true}}, {}},
          QuotaCheck{plus_millis(now, -1000), {}, std::string("HTTP 500")}}) {
        state->store_quota_check("a", check);
        const auto rows = account_usage_rows(*state, *state->accounts(), now);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0].limits.size(), 1U);
        EXPECT_EQ(rows[0].remote, check);
        EXPECT_FALSE(rows[0].remote_supported);  // no quota address
    }
}

TEST_F(GatewayViews, LedgerErrorsReadAsZeroAndNoBlock) {
    Account a = account("a", "p");
    a.limits = {{Unit::requests, 5, 5, Window{Window::Rolling{60}}, "r"}};
    state->set_accounts({a});
    ASSERT_TRUE(ledger_block(*ledger, "a", plus_millis(now, 60'000), "x").has_value());
    break_ledger();
    // Dropping the table after the block was written makes reading it fail. The account must still
    // get its row, with the limit listed at 0 used, so a failing ledger does not empty the page.
    ledger->with_connection([](SqliteConnection& c) { return c.execute_batch("DROP TABLE blocks"); }).value();
    const auto rows = usage(*state);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].limits.at(0).used, 0U);
    EXPECT_EQ(rows[0].today_requests, 0U);
    EXPECT_EQ(rows[0].blocked_until, std::nullopt);
}

// Accounts are listed in offer order, not account order: for vendor/chat the deepseek offer gives
// ds and ds-2, then the openrouter offer gives or, although or stands before ds-2 in the account
// list. The repeated deepseek offer adds nobody. Only ds serves "reason", since ds-2 lists just
// "chat" and off is disabled; "paid" lacks the ":free" suffix that or asks for.
TEST_F(GatewayViews, RoutedModels) {
    Account free_router = account("or", "openrouter");
    free_router.model_suffix = ":free";
    state->set_accounts({account("ds", "deepseek"), account("off", "deepseek", {}, false), free_router,
                         account("ds-2", "deepseek", {"chat"})});
    state->set_model_directory({
        {"vendor/chat",
         "Chat Model",
         {{"deepseek", "chat", true}, {"openrouter", "chat:free", true}, {"deepseek", "chat", false}},
         0,
         false,
         false},
        {"vendor/paid", "vendor/paid", {{"openrouter", "paid", true}}, 0, false, false},
        {"vendor/reason", "vendor/reason", {{"deepseek", "reason", true}}, 0, false, false},
    });
    // vendor/paid is left out: no account serves it.
    const std::vector<ModelAccounts> expected = {{"Chat Model", {"ds", "ds-2", "or"}},
                                                 {"vendor/reason", {"ds"}}};
    EXPECT_EQ(routed_models(*state), expected);
    EXPECT_EQ(
        model_accounts_json(expected),
        R"([{"id":"Chat Model","accounts":["ds","ds-2","or"]},{"id":"vendor/reason","accounts":["ds"]}])");
}

TEST_F(GatewayViews, ModelsRouteReadsTheStateAtEachRequest) {
    state->set_accounts({account("a", "p", {"m"})});
    // Built once and used for all requests below, so any change in the replies must come from the
    // state and not from a new route.
    const auto route = models_route(state);
    boost::asio::io_context io;
    // Runs one request to its end on this thread. After run() has finished all work the context
    // counts as stopped, and without restart() the next run() would return at once and leave the
    // future waiting forever.
    const auto ask = [&](std::string key) {
        auto reply =
            boost::asio::co_spawn(io, route({{"Authorization", "Bearer " + key}}), boost::asio::use_future);
        io.restart();
        io.run();
        return reply.get();
    };
    EXPECT_EQ(ask("k").body,
              R"({"data":[{"display_name":"自动选择（最好的可用免费模型）","id":"auto","object":"model",)"
              R"("owned_by":"quenlor-zodidi","type":"model"},)"
              R"({"display_name":"m","id":"m","object":"model","owned_by":"a","type":"model"}],)"
              R"("has_more":false,"object":"list"})");

    // The key changes between two requests on the same route: the old key is refused from the next
    // request on, and the new one is accepted.
    state->set_local_key("new");
    state->set_accounts({account("a", "p", {"m"}), account("b", "p", {"m"})});
    EXPECT_EQ(ask("k").status, 401);
    const auto reply = ask("new");
    EXPECT_EQ(reply.status, 200);
    // The ids of all accounts listing a model are joined by a comma in one row, in place of one
    // row per account.
    EXPECT_NE(reply.body.find(R"("owned_by":"a,b")"), std::string::npos);
    // The list itself has no "auto" row; that one is added only in the route's reply.
    EXPECT_EQ(list_models(*state), (std::vector<ModelAccounts>{{"m", {"a", "b"}}}));
}

}  // namespace
}  // namespace qn
