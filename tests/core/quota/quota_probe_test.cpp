// Tests of the quota probe: the request it sends, the lines it keeps and the block it sets or lifts, the
// error texts of failed probes, skipped accounts, one probe at a time, when one is due.
#include "core/quota/quota_probe.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/runtime.hpp"
#include "core/text/utf8_lossy.hpp"
#include "core/time/rfc3339.hpp"
#include "core/time/utc_time_range.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::UpstreamScript;

// A zerolimitai reply: calls left today out of 100, resetting in two hours.
std::string calls_left(int remaining) {
    // The real clock is used because block_of asks for the block in force now; a fixed date would
    // one day lie in the past and its block would no longer count.
    const UtcTime resets = *add_seconds(UtcTime::now(), 7'200);
    return R"({"today":{"remaining":)" + std::to_string(remaining) + R"(,"limit":100,"resets_at":")" +
           format_rfc3339(resets) + R"("}})";
}

// Joins a ledger in a temporary folder, a fake upstream and a gateway state that lists three
// accounts. GoogleTest builds a new fixture for each test, so blocks, cached checks and request
// counts do not carry over from one test to the next.
class QuotaProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ledger_open(folder.path() / "usage.db");
        ASSERT_TRUE(opened) << opened.error();
        ledger = *opened;
        HttpClientOptions options;
        options.proxies = ProxySettings{};
        auto client = HttpClient::create(std::move(options));
        ASSERT_TRUE(client) << client.error().text;
        // The three accounts differ in what a probe needs: zl has a readable provider and a key,
        // other has a key but a provider without a quota parser, and nokey has no entry in the key
        // store. Tests that use accounts[0] rely on zl being first.
        state = std::make_shared<GatewayState>(
            AccountList{account("zl"), account("other", "openai"), account("nokey")}, "qn-local", ledger,
            std::make_shared<test::MemoryKeyStore>(
                test::MemoryKeyStore::Keys{{"zl", "sk-zl"}, {"other", "sk-o"}}),
            std::move(*client));
    }

    Account account(std::string id, std::string provider = "zerolimitai") {
        Account a;
        a.id = std::move(id);
        a.provider_id = std::move(provider);
        // The path /openai is there so that a test can see whether the quota path replaces it or
        // is added to it.
        a.base_url = upstream.url("/openai");
        a.quota_api = "GET /api/quota";
        return a;
    }

    // Changes a copy of the list and hands the whole list back to the state. Passing nullopt takes
    // the quota endpoint away; an id that is not listed leaves the accounts as they were.
    void set_quota_api(const std::string& id, std::optional<std::string> quota_api) {
        AccountList accounts = *state->accounts();
        for (Account& a : accounts) {
            if (a.id == id) a.quota_api = quota_api;
        }
        state->set_accounts(std::move(accounts));
    }

    // Waits for the probe to end and returns its outcome; start_probe below returns at once with a
    // future, for tests that act while a probe is running.
    std::optional<QuotaCheck> probe(std::string id) {
        return test::run_async(runtime.executor(), fetch_account_quota(state, std::move(id)));
    }

    std::future<std::optional<QuotaCheck>> start_probe(std::string id) {
        return asio::co_spawn(runtime.executor(), fetch_account_quota(state, std::move(id)),
                              asio::use_future);
    }

    // An empty result means no block now. A ledger error makes value() throw, so it cannot pass
    // for an unblocked account.
    std::optional<Block> block_of(const std::string& id) {
        return ledger_block_of(*ledger, id, UtcTime::now()).value();
    }

    // Members are destroyed in reverse order, so the fixture lets go of the state and the ledger
    // before the folder that holds the database file is removed. Keep the folder first.
    test::TemporaryFolder folder;
    std::shared_ptr<Ledger> ledger;
    Runtime runtime{2};
    FakeUpstream upstream;
    std::shared_ptr<GatewayState> state;
};

TEST_F(QuotaProbeTest, ProbeCallsTheEndpointCachesTheLinesAndBlocksAUsedUpAccount) {
    // No calls left is what makes the probe set a block; the second reply, with 50 left, is what
    // makes it lift that block.
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(0)));
    const UtcTime before = UtcTime::now();
    const auto check = probe("zl");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->error, std::nullopt);
    ASSERT_EQ(check->items.size(), 1u);
    EXPECT_EQ(check->items[0].label, "今日调用");
    EXPECT_GE(check->checked_at, before);
    // The cached check must equal the returned one, since later readers get the cached copy.
    EXPECT_EQ(state->quota_check("zl"), check);

    const auto requests = upstream.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/quota");  // the path of base_url is replaced, not extended
    EXPECT_EQ(requests[0].headers.find("Authorization"), "Bearer sk-zl");

    const auto block = block_of("zl");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->reason, "平台额度接口显示今日调用只剩 0 次");
    // The block lasts until the reset time from the reply. The two are compared in whole
    // milliseconds, so finer digits do not matter.
    EXPECT_EQ(block->until.unix_millis(), check->items[0].resets_at->unix_millis());

    // A later probe that finds calls left lifts the probe's own block.
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(50)));
    ASSERT_TRUE(probe("zl"));
    EXPECT_EQ(block_of("zl"), std::nullopt);
}

TEST_F(QuotaProbeTest, AccountsThatCannotBeProbedGetNothingAndSendNothing) {
    // The endpoint would answer if asked, so the request count of 0 below shows that the probe
    // stopped before sending.
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(0)));
    // No value is different from a check with an error: these accounts have nothing to report, and
    // the loop at the end finds nothing cached for them either.
    EXPECT_EQ(probe("missing"), std::nullopt);
    EXPECT_EQ(probe("other"), std::nullopt);  // a provider whose reply cannot be read
    EXPECT_EQ(probe("nokey"), std::nullopt);
    set_quota_api("zl", std::nullopt);
    EXPECT_EQ(probe("zl"), std::nullopt);
    EXPECT_EQ(upstream.request_count(), 0u);
    for (const char* id : {"missing", "other", "nokey", "zl"})
        EXPECT_EQ(state->quota_check(id), std::nullopt);
}

TEST_F(QuotaProbeTest, AddressesOutsideTheProvidersDomainSendNothing) {
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(0)));
    // The base address uses 127.0.0.1. The name localhost is refused although it usually leads to
    // the same machine, so the host is compared as written and not by where it resolves.
    const std::string elsewhere = "接口地址必须在 127.0.0.1 或 127.0.0.1 域名下；Key 会发到这个地址";
    const std::string port = std::to_string(upstream.port());
    // The first case is a full URL and the second leaves out the scheme, which also changes the
    // host. In the last two the text does not begin with GET and a space, so it is taken whole as
    // an address, and that has no base to complete it.
    const std::pair<std::string, std::string> cases[] = {
        {"http://localhost:" + port + "/api/quota", elsewhere},
        {"GET //localhost:" + port + "/api/quota", elsewhere},
        {"get /api/quota", "relative URL without a base"},
        {"GET", "relative URL without a base"},
    };
    for (const auto& [quota_api, error] : cases) {
        set_quota_api("zl", quota_api);
        const auto check = probe("zl");
        ASSERT_TRUE(check) << quota_api;
        EXPECT_EQ(check->error, error) << quota_api;
        // Unlike an account that cannot be probed, a refused address gives a check with an error,
        // and that check is cached.
        EXPECT_EQ(state->quota_check("zl"), check) << quota_api;
    }
    EXPECT_EQ(upstream.request_count(), 0u);
}

TEST_F(QuotaProbeTest, FailedRepliesGiveTheirErrorTextsAndKeepTheBlock) {
    std::string three_hundred;
    // Each of these characters takes three bytes in UTF-8. The message is cut to 200 characters,
    // which is 600 bytes, so a cut counted in bytes would fail this case.
    for (int i = 0; i < 300; ++i) three_hundred += "额";
    std::string two_hundred;
    for (int i = 0; i < 200; ++i) two_hundred += "额";
    // The provider's message is taken from error.message, or else from message. An error.message
    // that is not text ends the search, so "other" is not used. Without a message only the status
    // line is given. A bad byte in a failure reply is replaced by U+FFFD, but in a 200 reply it
    // makes decoding fail. An empty expected text here means that only the start of the error is
    // checked.
    const struct {
        unsigned status;
        std::string body;
        std::string error;
    } cases[] = {
        {401, R"({"error":{"message":"invalid key"}})", "额度接口返回 401 Unauthorized：invalid key"},
        {429, R"({"error":{"message":"limited"},"message":"other"})",
         "额度接口返回 429 Too Many Requests：limited"},
        {429, R"({"message":"slow down"})", "额度接口返回 429 Too Many Requests：slow down"},
        {429, "slow down", "额度接口返回 429 Too Many Requests"},
        {429, R"({"error":{"message":5},"message":"other"})", "额度接口返回 429 Too Many Requests"},
        {429, R"({"error":"limited"})", "额度接口返回 429 Too Many Requests"},
        {429, R"(["message"])", "额度接口返回 429 Too Many Requests"},
        {503, R"({"message":")" + three_hundred + R"("})",
         "额度接口返回 503 Service Unavailable：" + two_hundred},
        {500, "{\"message\":\"bad \xff byte\"}", "额度接口返回 500 Internal Server Error：bad \uFFFD byte"},
        {499, "", "额度接口返回 499 <unknown status code>"},
        {425, "", "额度接口返回 425 Too Early"},
        {302, "", "额度接口返回 302 Found"},
        {200, "<html>", ""},
        {200, "{\"today\":{\"remaining\":\"\xff\"}}", ""},
        {200, R"({"today":{"limit":100}})", "返回里没有 /remaining"},
    };
    // The reason is worded like the probe's own block, the kind that a successful probe with calls
    // left would lift. This shows that a failed probe leaves even such a block alone.
    ASSERT_TRUE(ledger_block(*ledger, "zl", *add_seconds(UtcTime::now(), 3'600),
                             "平台额度接口显示今日调用只剩 0 次"));
    const auto kept = block_of("zl");
    for (const auto& c : cases) {
        upstream.on("/api/quota", UpstreamScript::reply(c.status, c.body));
        const auto check = probe("zl");
        ASSERT_TRUE(check && check->error) << c.body;
        if (c.error.empty()) {
            EXPECT_TRUE(check->error->starts_with("error decoding response body")) << *check->error;
            // The cached check is written as JSON in every usage reply.
            EXPECT_TRUE(is_valid_utf8(*check->error)) << *check->error;
        } else {
            EXPECT_EQ(*check->error, c.error) << c.body;
        }
        EXPECT_TRUE(check->items.empty());
        EXPECT_EQ(state->quota_check("zl"), check);
        // Checked after each reply, so the case that lifts or changes the block is the one named
        // in the failure.
        EXPECT_EQ(block_of("zl"), kept) << c.body;
    }
}

TEST_F(QuotaProbeTest, UnreachableEndpointGivesTheClientsError) {
    AccountList accounts = *state->accounts();
    // Nothing is expected to listen on port 1, so connecting fails. The error's wording depends on
    // the system, hence the check below only asks for some text.
    accounts[0].base_url = "http://127.0.0.1:1";
    state->set_accounts(std::move(accounts));
    const auto check = probe("zl");
    ASSERT_TRUE(check && check->error);
    EXPECT_FALSE(check->error->empty());
    EXPECT_EQ(state->quota_check("zl"), check);
}

TEST_F(QuotaProbeTest, ConcurrentProbesOfOneAccountMakeOneRequest) {
    UpstreamScript slow = UpstreamScript::reply(200, calls_left(50));
    // The delay keeps the first probe open long enough for the second call to meet it while it is
    // still running.
    slow.head_delay = 1s;
    upstream.on("/api/quota", slow);
    // This stored result cannot be mistaken for a new one, so getting it back proves that the
    // second call read the cache.
    const QuotaCheck earlier{.checked_at = UtcTime::from_unix_millis(1'000), .items = {}, .error = "earlier"};
    state->store_quota_check("zl", earlier);

    auto first = start_probe("zl");
    // Waiting for the request to arrive makes sure that the first probe already holds the account;
    // otherwise the second call might be the one to send.
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == 1; }));
    EXPECT_EQ(probe("zl"), earlier);  // answered from the cache without waiting for the running probe
    // The first probe is still pending after the second call returned, which shows that the second
    // one did not wait for it.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    const auto done = first.get();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->error, std::nullopt);
    EXPECT_EQ(upstream.request_count(), 1u);
    // The account is free again: the next probe goes out.
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(50)));
    ASSERT_TRUE(probe("zl"));
    EXPECT_EQ(upstream.request_count(), 2u);
}

TEST_F(QuotaProbeTest, ProbeEndingAfterItsAccountWasRemovedLeavesNothing) {
    // A reply of 0 calls left would normally set a block, so finding none at the end means
    // something. The delay leaves time to swap the accounts before the reply comes.
    UpstreamScript slow = UpstreamScript::reply(200, calls_left(0));
    slow.head_delay = 300ms;
    upstream.on("/api/quota", slow);
    Account added_again = account("zl");
    // The new account differs from the old one in when it was added, so a matching id is not
    // enough for a result to be stored.
    added_again.added_at = UtcTime::from_unix_millis(1'000);
    // What the gateway lists once the probe is under way: the account removed, or replaced by a new account
    // that took its id.
    for (const AccountList& meanwhile : {AccountList{account("other", "openai")}, AccountList{added_again}}) {
        SCOPED_TRACE(meanwhile[0].id);
        // Each round starts again from the original accounts, since the round before left its own
        // list in place.
        state->set_accounts({account("zl"), account("other", "openai")});
        // The upstream goes on counting across both rounds, so the wait below looks for one more
        // request than before.
        const std::size_t before = upstream.request_count();
        auto running = start_probe("zl");
        // The accounts may change only after the request has gone out. Changed earlier, the probe
        // might not find zl at all and the test would cover another case.
        ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == before + 1; }));
        state->set_accounts(meanwhile);

        const auto check = running.get();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->items.size(), 1u);  // the caller still sees the outcome
        EXPECT_EQ(state->quota_check("zl"), std::nullopt);
        EXPECT_EQ(block_of("zl"), std::nullopt);
    }
}

TEST(QuotaRefreshDue, OlderThanTenMinutes) {
    const UtcTime now = UtcTime::from_unix_millis(1'765'000'000'000);
    // Gives the time so many seconds before now, and nanos earlier still. As now is a whole
    // second, going back 1 ns borrows a second: the seconds drop by one and the nanosecond part
    // becomes 999,999,999. Negative seconds give a time after now.
    const auto ago = [&](std::int64_t seconds, std::uint32_t nanos = 0) {
        UtcTime t = *add_seconds(now, -seconds);
        if (nanos > 0) t = {t.seconds - std::chrono::seconds(1), 1'000'000'000 - nanos};
        return std::optional<UtcTime>(t);
    };
    // An account without an earlier check is due at once.
    EXPECT_TRUE(quota_refresh_due(std::nullopt, now));
    EXPECT_FALSE(quota_refresh_due(ago(10), now));
    // The limit itself is not yet due: exactly 600 s is still fresh, and one nanosecond more is
    // not.
    EXPECT_FALSE(quota_refresh_due(ago(600), now));
    EXPECT_TRUE(quota_refresh_due(ago(600, 1), now));  // 600 s and 1 ns
    EXPECT_FALSE(quota_refresh_due(ago(-60), now));    // taken after now: the clock went back
}

TEST_F(QuotaProbeTest, SpawnedRefreshStartsOnlyForProbeableAccountsWithoutAFreshResult) {
    upstream.on("/api/quota", UpstreamScript::reply(200, calls_left(50)));
    // Hands the refresh an io_context that nothing else uses. poll() runs whatever is ready and
    // returns how many handlers ran, so 0 means that no coroutine was started.
    const auto nothing_started = [&](const std::string& id) {
        asio::io_context idle;
        spawn_quota_refresh(idle.get_executor(), state, id);
        return idle.poll() == 0;
    };
    EXPECT_TRUE(nothing_started("other"));
    EXPECT_TRUE(nothing_started("missing"));
    // At 590 s the check is 10 s short of the limit, which leaves room for a slow test run. That
    // it holds an error does not make it due any sooner.
    state->store_quota_check("zl",
                             {.checked_at = *add_seconds(UtcTime::now(), -590), .items = {}, .error = "x"});
    EXPECT_TRUE(nothing_started("zl"));

    const UtcTime stale = *add_seconds(UtcTime::now(), -700);
    state->store_quota_check("zl", {.checked_at = stale, .items = {}, .error = "x"});
    // This time the refresh has to run to its end, so it goes to the runtime, which has threads to
    // run it.
    spawn_quota_refresh(runtime.executor(), state, "zl");
    // The spawned refresh gives nothing back to wait on, so the test watches the cache until a
    // check newer than the stale one appears.
    ASSERT_TRUE(FakeUpstream::wait_until([&] {
        const auto cached = state->quota_check("zl");
        return cached && cached->checked_at > stale;
    }));
    // The count covers the whole test, so it also confirms that the three earlier calls sent
    // nothing.
    EXPECT_EQ(upstream.request_count(), 1u);
    EXPECT_EQ(state->quota_check("zl")->error, std::nullopt);
}

}  // namespace
}  // namespace qn
