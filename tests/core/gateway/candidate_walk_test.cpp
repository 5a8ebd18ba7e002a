// Tests of the walk over candidate accounts: which answers block an account and how long (none once it is
// removed), what is relayed, the notes of the no-account reply, the cap of eight attempts, the request sent.
#include <time.h>

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/gateway/upstream_forwarding.hpp"
#include "tests/core/gateway/forwarding_fixture.hpp"

namespace qn {
namespace {

using test::UpstreamScript;

// Each test scripts the fake upstream's answers per account, walks a candidate list, then checks
// the reply along with the blocks, usage rows and request count left behind. Only the walk makes
// requests here, so the upstream's count shows how many candidates were really tried.
class CandidateWalkTest : public test::ForwardingFixture {
protected:
    // Blocks the calling test until the walk has finished, so blocks and rows can be checked right
    // after it returns. A test that must act during a request spawns start_walk itself.
    GatewayResponse walk(std::vector<Candidate> candidates, std::string body = R"({"model":"m"})",
                         ApiStyle style = ApiStyle::openai, std::string path = "chat/completions") {
        return run(start_walk(std::move(candidates), std::move(body), style, std::move(path)));
    }
    // The walk, once the gateway lists the candidates' accounts as resolution would have found them.
    asio::awaitable<GatewayResponse> start_walk(std::vector<Candidate> candidates,
                                                std::string body = R"({"model":"m"})",
                                                ApiStyle style = ApiStyle::openai,
                                                std::string path = "chat/completions") {
        // A failure blocks only an account the state still lists, so without this step the block
        // checks would find nothing. It replaces the whole list, so a test that changes the list
        // must do so after the walk has begun.
        AccountList listed;
        for (const auto& c : candidates) listed.push_back(*c.account);
        state->set_accounts(std::move(listed));
        ForwardRequest request;
        request.style = style;
        request.path = std::move(path);
        request.body = nlohmann::json::parse(body);
        const auto stream = request.body.find("stream");
        // Only a JSON true counts as streaming. The string "true" leaves the flag false, though it
        // stays in the body.
        request.stream = stream != request.body.end() && *stream == true;
        ProxyContext context{state,
                             [this](asio::any_io_executor, std::shared_ptr<GatewayState>, std::string id) {
                                 // The callback runs from the walk on the gateway's runtime, not
                                 // on the test's own thread, so the list is guarded.
                                 std::lock_guard lock(refreshed_mutex);
                                 refreshed.push_back(id);
                             }};
        // Context, request and candidates live in this coroutine's frame, and waiting here keeps
        // them alive until the walk is done, also when the coroutine was spawned.
        co_return co_await walk_candidates(context, request, candidates);
    }
    static std::string message_of(const GatewayResponse& reply) {
        return nlohmann::json::parse(reply.body)["error"]["message"].get<std::string>();
    }
    // The path matches the base address that account() gives the id plus the default request path.
    // Anthropic-style answers sit under another path and are scripted by hand.
    void answer(const std::string& id, UpstreamScript script) {
        upstream.on("/" + id + "/v1/chat/completions", script);
    }

    std::mutex refreshed_mutex;
    std::vector<std::string> refreshed;
};

TEST_F(CandidateWalkTest, NineFailingCandidatesMakeEightRequestsAndOneNoteEach) {
    std::vector<Candidate> candidates;
    std::string expected = "没有可用的账号：";
    for (int i = 1; i <= 9; ++i) {
        const std::string id = "a" + std::to_string(i);
        candidates.push_back(candidate(id));
        answer(id, UpstreamScript::reply(503, "busy"));
        // The ninth candidate gets no note of its own, as the cap of eight stops the walk before
        // it; it appears only in the closing count as the one left untried.
        if (i <= 8) expected += id + "/up-" + id + " 平台暂时出错（503）；";
    }
    expected += "已尝试 8 次，其余 1 个未试";
    const auto reply = walk(candidates);
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(nlohmann::json::parse(reply.body)["error"]["code"], "local_quota_reached");
    EXPECT_EQ(message_of(reply), expected);
    EXPECT_EQ(upstream.request_count(), 8u);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(block_seconds("a" + std::to_string(i)), 30);
    // An account that was never asked must stay usable, so a9 has no block.
    EXPECT_EQ(block_seconds("a9"), -1);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(refreshed.empty());
}

// Ten candidates are listed, but nokey and a1 are passed over without a request. The seven
// failures of a2 to a8 plus "last" make exactly eight; if the two counted as attempts, the walk
// would stop after a7 and never reach "last".
TEST_F(CandidateWalkTest, PassedOverCandidatesDoNotCountAsAttempts) {
    std::vector<Candidate> candidates;
    auto keyless = candidate("nokey");
    keys->put("nokey", "");  // replaced below by a store without the entry
    candidates.push_back(keyless);
    for (int i = 1; i <= 8; ++i) {
        const std::string id = "a" + std::to_string(i);
        candidates.push_back(candidate(id));
        answer(id, UpstreamScript::reply(500, ""));
    }
    auto last = candidate("last");
    candidates.push_back(last);
    answer("last", UpstreamScript::reply(200, R"({"usage":{"prompt_tokens":1,"completion_tokens":2}})"));
    // The block ends 3,600,000 ms, or one hour, from now, so it still holds when the walk reaches
    // a1.
    ASSERT_TRUE(ledger_block(*ledger, "a1",
                             UtcTime::from_unix_millis(UtcTime::now().unix_millis() + 3'600'000), "held"));
    auto fresh_keys = std::make_shared<test::MemoryKeyStore>();
    for (const auto& c : candidates) {
        if (c.account->id != "nokey") fresh_keys->put(c.account->id, "k");
    }
    // The state takes its key store when it is built, so a store without nokey needs a new state.
    // It shares the old ledger, which keeps the block on a1 in force.
    state = std::make_shared<GatewayState>(AccountList{}, "local-key", ledger, fresh_keys, state->http());
    // a1 is blocked and nokey has no key: the eight requests go to a2..a8 and "last".
    const auto reply = walk(candidates);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(upstream.request_count(), 8u);
    // The seven 500 answers leave no row; only the relayed success does, with the token counts
    // from its usage object.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].account_id, "last");
    EXPECT_EQ(rows()[0].status, 200);
    EXPECT_EQ(rows()[0].prompt_tokens, 1);
    EXPECT_EQ(rows()[0].completion_tokens, 2);
    EXPECT_EQ(block_seconds("nokey"), -1);
}

TEST_F(CandidateWalkTest, StatusTableDecidesBlocksNotesAndWhatIsRelayed) {
    struct Case {
        unsigned status;
        HeaderMap headers;
        std::string body;
        long long block;   // seconds, -1 for none
        std::string note;  // of the first candidate ("a/up-a ..." or "a ...")
    };
    // Notes on 402 and 429 name the account alone, the others account and model. A numeric
    // Retry-After on a 429 is held between 1 and 3600 seconds: 0 gives 1, 120 stays, 7200 gives
    // 3600. With "soon" the error code in the body decides, giving 3600, and with neither the
    // block is 60 seconds. A 402 ignores the header: 5 still gives 3600.
    const std::vector<Case> cases = {
        {402, {{"Retry-After", "5"}}, "", 3600, "a 平台返回 402（额度或余额不足）"},
        {429, {{"Retry-After", "120"}}, "insufficient_quota", 120, "a 平台返回 429"},
        {429, {{"Retry-After", "0"}}, "", 1, "a 平台返回 429"},
        {429, {{"Retry-After", "7200"}}, "", 3600, "a 平台返回 429"},
        {429,
         {{"Retry-After", "soon"}},
         R"({"error":{"code":"insufficient_quota"}})",
         3600,
         "a 平台返回 429（额度已用完）"},
        {429, {}, "slow down", 60, "a 平台返回 429"},
        {401, {}, "", 3600, "a/up-a Key 无效或没有权限（401）"},
        {403, {}, "", 3600, "a/up-a Key 无效或没有权限（403）"},
        {404, {}, "", -1, "a/up-a 平台上没有这个模型（404）"},
        {408, {}, "", 30, "a/up-a 平台暂时出错（408）"},
        {599, {}, "", 30, "a/up-a 平台暂时出错（599）"},
    };
    // All cases share one ledger, so each round first replaces both blocks with one that ended in
    // 1970. Otherwise an hour's block from one case would make the next walk pass over the account
    // without asking it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        (void)ledger_block(*ledger, "a", UtcTime::from_unix_millis(0), "");
        (void)ledger_block(*ledger, "b", UtcTime::from_unix_millis(0), "");
        UpstreamScript script = UpstreamScript::reply(c.status, c.body);
        for (const auto& [name, value] : c.headers) script.headers.add(name, value);
        answer("a", script);
        // The second candidate keeps "a" from being the last one, whose 401 or 5xx would be
        // relayed instead of noted.
        answer("b", UpstreamScript::reply(402, ""));
        const auto reply = walk({candidate("a"), candidate("b")});
        EXPECT_EQ(reply.status, 429);
        EXPECT_EQ(message_of(reply), "没有可用的账号：" + c.note + "；b 平台返回 402（额度或余额不足）");
        EXPECT_EQ(block_seconds("a"), c.block);
        EXPECT_TRUE(rows().empty());
    }
}

TEST_F(CandidateWalkTest, AnAccountRemovedDuringItsRequestIsNotBlocked) {
    // A failure that lands after the account was removed, or replaced by a new account under its id, must not
    // pause whatever holds the id now.
    auto replacement = account("a");
    // The id and addresses equal those of the account in flight, so the time of adding is what
    // tells the two apart.
    replacement.added_at = UtcTime::from_unix_millis(1'000);
    for (const auto& listed_meanwhile : {AccountList{}, AccountList{replacement}}) {
        SCOPED_TRACE(listed_meanwhile.size());
        (void)ledger_block(*ledger, "a", UtcTime::from_unix_millis(0), "");
        UpstreamScript script = UpstreamScript::reply(429, "");
        script.headers.add("Retry-After", "120");
        // The delay holds back the response head, leaving time to change the account list while
        // the request is under way.
        script.head_delay = std::chrono::milliseconds(300);
        answer("a", script);
        const std::size_t before = upstream.request_count();
        auto pending = asio::co_spawn(runtime.executor(), start_walk({candidate("a")}), asio::use_future);
        // start_walk sets its own account list first, so changing the list before the request has
        // arrived could be undone by it. The count is relative because both rounds use the same
        // upstream.
        ASSERT_TRUE(test::FakeUpstream::wait_until([&] { return upstream.request_count() == before + 1; }));
        state->set_accounts(listed_meanwhile);
        EXPECT_EQ(pending.get().status, 429);
        // With the account still listed, the Retry-After of 120 would have set a block.
        EXPECT_EQ(block_seconds("a"), -1);
    }
}

TEST_F(CandidateWalkTest, LastCandidateAndOtherStatusesAreRelayed) {
    for (unsigned status : {503u, 401u, 400u, 422u, 302u}) {
        SCOPED_TRACE(status);
        (void)ledger_block(*ledger, "b", UtcTime::from_unix_millis(0), "");
        const std::size_t before = upstream.request_count();
        answer("b", UpstreamScript::reply(status, "upstream says no", "text/plain; charset=utf-8"));
        answer("c", UpstreamScript::reply(200, "{}"));
        // 503 and 401 are relayed only when no candidate is left, so "b" stands alone for them.
        // 400, 422 and 302 end the walk at once, which the waiting "c" proves by never being
        // asked.
        const auto reply = walk(status >= 500 || status == 401 ? std::vector{candidate("b")}
                                                               : std::vector{candidate("b"), candidate("c")});
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, "upstream says no");
        EXPECT_EQ(reply.headers.find("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply.headers.find("x-quenlor-served-by"), "b/up-b");
        EXPECT_EQ(upstream.request_count(), before + 1);
        EXPECT_EQ(block_seconds("b"), -1);
        EXPECT_TRUE(rows().empty());  // a relayed non-success leaves no row
    }
    // The refresh callback ran once for each of the five relayed answers.
    EXPECT_EQ(refreshed, std::vector<std::string>(5, "b"));
}

TEST_F(CandidateWalkTest, MissingKeyAndRefusedConnectionAreNotedWithoutBlocks) {
    auto keyless = candidate("a");
    keys->put("a", "");
    auto fresh_keys = std::make_shared<test::MemoryKeyStore>();
    fresh_keys->put("b", "k");
    // account() has already stored a key for "a", so the state is rebuilt over a store that holds
    // only the key of "b".
    state = std::make_shared<GatewayState>(AccountList{}, "local-key", ledger, fresh_keys, state->http());
    auto refused_account = account("b");
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails at
    // once without touching the fake upstream.
    refused_account.base_url = "http://127.0.0.1:1/v1";
    const auto refused = candidate(refused_account);
    const auto reply = walk({keyless, refused});
    EXPECT_EQ(reply.status, 429);
    const std::string message = message_of(reply);
    // Only the start is compared, because the text after the colon is the connection error's own
    // wording.
    EXPECT_TRUE(message.starts_with("没有可用的账号：a 在钥匙串里没有 Key；b 连接失败：")) << message;
    EXPECT_EQ(block_seconds("a"), -1);
    EXPECT_EQ(block_seconds("b"), -1);
    EXPECT_TRUE(rows().empty());
}

TEST_F(CandidateWalkTest, BlockNoteShowsTheEndInLocalTime) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    // 2030-01-02 03:04:05 UTC is 12:04 in Tokyo.
    ASSERT_TRUE(ledger_block(*ledger, "a", UtcTime::from_unix_millis(1893553445000), "平台返回 429"));
    // The note is written during the walk, so the time zone must stay set until it returns.
    const auto reply = walk({candidate("a")});
    ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(message_of(reply), "没有可用的账号：a 暂停到 12:04（平台返回 429）");
    EXPECT_EQ(upstream.request_count(), 0u);
}

TEST_F(CandidateWalkTest, ForwardsTheRewrittenBodyWithTheAccountsHeaders) {
    answer("a", UpstreamScript::reply(200, "{}"));
    upstream.on("/a/anthropic/v1/messages", UpstreamScript::reply(200, "{}"));
    walk({candidate("a", "bazaarlink")}, R"({"model":"m","stream":"true","z":1})");
    // The default path chat/completions is passed here too, yet the request arrives at
    // v1/messages: in Anthropic style the path does not come from the request.
    walk({candidate("a")}, R"({"model":"m","stream":true})", ApiStyle::anthropic);
    const auto sent = upstream.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/a/v1/chat/completions");
    // Only the model's value changes; the string "true" and the unknown field z pass through in
    // their places.
    EXPECT_EQ(sent[0].body, R"({"model":"up-a","stream":"true","z":1})");
    EXPECT_EQ(sent[0].headers.find("Authorization"), "Bearer key-a");
    EXPECT_EQ(sent[0].headers.find("X-Free-Fallback"), "false");
    EXPECT_FALSE(sent[0].headers.contains("x-api-key"));
    EXPECT_EQ(sent[1].path, "/a/anthropic/v1/messages");
    EXPECT_EQ(sent[1].body, R"({"model":"up-a","stream":true})");
    EXPECT_EQ(sent[1].headers.find("x-api-key"), "key-a");
    EXPECT_EQ(sent[1].headers.find("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(sent[1].headers.contains("X-Free-Fallback"));
}

TEST_F(CandidateWalkTest, ExhaustedQuotaHeaderBlocksAfterTheAnswerIsRelayed) {
    auto a_account = account("a");
    // The configured name differs in case from the header sent below, so the match must ignore
    // case.
    a_account.quota_headers = {"X-RateLimit-Remaining-Requests"};
    const auto a = candidate(a_account);
    UpstreamScript script = UpstreamScript::reply(200, R"({"usage":{"input_tokens":3,"output_tokens":4}})");
    script.headers.add("x-ratelimit-remaining-requests", "0");
    script.headers.add("x-ratelimit-reset-requests", "6m0s");
    answer("a", script);
    const auto reply = walk({a});
    EXPECT_EQ(reply.status, 200);
    // The reset value 6m0s is 6 × 60 + 0 = 360 seconds.
    EXPECT_EQ(block_seconds("a"), 360);
    EXPECT_EQ(block_of("a")->reason, "平台响应头 x-ratelimit-remaining-requests 显示额度已用完");
    ASSERT_EQ(rows().size(), 1u);
    // Usage given as input_tokens and output_tokens lands in the same row fields as prompt_tokens
    // and completion_tokens.
    EXPECT_EQ(rows()[0].prompt_tokens, 3);
    EXPECT_EQ(rows()[0].completion_tokens, 4);
}

}  // namespace
}  // namespace qn
