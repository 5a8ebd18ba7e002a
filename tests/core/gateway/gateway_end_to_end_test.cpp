#include "core/gateway/gateway_router.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/quota/quota_probe.hpp"
#include "tests/core/gateway/forwarding_fixture.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/test_http_client.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::TestHttpClient;
using test::UpstreamScript;

// The quota probe's entry plugs straight into the router.
static_assert(std::is_constructible_v<QuotaRefreshHook, decltype(&spawn_quota_refresh)>);

// The real server over the real routes, talked to as a client tool would.
class GatewayEndToEndTest : public test::ForwardingFixture {
protected:
    GatewayEndToEndTest()
        : server(runtime, gateway_router(state, [this](asio::any_io_executor, std::shared_ptr<GatewayState>, std::string id) {
              std::lock_guard lock(refreshed_mutex);
              refreshed.push_back(id);
          })),
          port(server.port()) {
        EXPECT_NE(port, 0) << server.listen_error();
    }

    std::mutex refreshed_mutex;
    std::vector<std::string> refreshed;
    test::ServedGateway server;
    std::uint16_t port = 0;
};

TEST_F(GatewayEndToEndTest, StreamedChatCompletionIsRelayedAndRecorded) {
    state->set_accounts({account("acc")});
    const std::string events =
        "data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}],\"usage\":null}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9}}\n\n"
        "data: [DONE]\n\n";
    upstream.on("/acc/v1/chat/completions",
                UpstreamScript::stream({{0ms, events.substr(0, 50)}, {10ms, events.substr(50)}}));

    TestHttpClient client(port);
    const auto reply = client.request(
        "POST", "/v1/chat/completions?ignored=1",
        {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}},
        R"({"model":"m","stream":true,"messages":[{"role":"user","content":"hi"}]})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.body, events);
    EXPECT_EQ(reply.headers.find("x-quenlor-served-by"), "acc/m");
    EXPECT_EQ(reply.headers.find("Content-Type"), "text/event-stream");

    const auto sent = upstream.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/acc/v1/chat/completions");
    EXPECT_EQ(sent[0].body,
              R"({"messages":[{"content":"hi","role":"user"}],"model":"m","stream":true,"stream_options":{"include_usage":true}})");
    EXPECT_EQ(sent[0].headers.find("Authorization"), "Bearer key-acc");

    ASSERT_TRUE(FakeUpstream::wait_until([&] {
        const auto all = rows();
        return all.size() == 1 && all[0].status.has_value();
    }));
    const auto row = rows()[0];
    EXPECT_EQ(row.account_id, "acc");
    EXPECT_EQ(row.model, "m");
    EXPECT_EQ(row.status, 200);
    EXPECT_EQ(row.prompt_tokens, 21);
    EXPECT_EQ(row.completion_tokens, 9);
    std::lock_guard lock(refreshed_mutex);
    EXPECT_EQ(refreshed, std::vector<std::string>{"acc"});
}

TEST_F(GatewayEndToEndTest, IntakeRefusalsInTheRoutesShapes) {
    state->set_accounts({account("acc")});
    TestHttpClient client(port);
    const HeaderMap key = {{"x-api-key", "local-key"}};
    struct Case {
        std::string target;
        HeaderMap headers;
        std::string body;
        unsigned status;
        std::string code_or_type;
    };
    const std::vector<Case> cases = {
        {"/v1/chat/completions", {}, R"({"model":"m"})", 401, "invalid_api_key"},
        {"/v1/chat/completions", key, "", 400, "invalid_json"},
        {"/v1/chat/completions", key, "[1]", 400, "missing_model"},
        {"/v1/chat/completions", key, R"({"model":5})", 400, "missing_model"},
        {"/v1/messages", key, "{", 400, "invalid_request_error"},
        {"/v1/messages", {}, R"({"model":"m"})", 401, "authentication_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.body);
        const auto reply = client.request("POST", c.target, c.headers, c.body);
        EXPECT_EQ(reply.status, c.status);
        const auto body = nlohmann::json::parse(reply.body);
        const auto& error = body["error"];
        EXPECT_EQ(error.contains("code") ? error["code"] : error["type"], c.code_or_type);
    }
    EXPECT_EQ(upstream.request_count(), 0u);
    EXPECT_TRUE(rows().empty());
    const auto invalid = client.request("POST", "/v1/chat/completions", key, "{");
    EXPECT_TRUE(nlohmann::json::parse(invalid.body)["error"]["message"].get<std::string>().starts_with("请求体不是合法 JSON："));
}

TEST_F(GatewayEndToEndTest, UsageIsAskedForOnlyOnStreamedChatCompletions) {
    auto acc = account("acc");
    acc.anthropic_base_url = upstream.url("/acc/anthropic");
    state->set_accounts({acc});
    upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, "{}"));
    upstream.on("/acc/v1/completions", UpstreamScript::reply(200, "{}"));
    upstream.on("/acc/anthropic/v1/messages", UpstreamScript::reply(200, "{}"));
    struct Case {
        std::string target;
        std::string body;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"/v1/chat/completions", R"({"model":"m","stream":"true"})", R"({"model":"m","stream":"true"})"},
        {"/v1/chat/completions", R"({"model":"m","stream":false})", R"({"model":"m","stream":false})"},
        {"/v1/completions", R"({"model":"m","stream":true})", R"({"model":"m","stream":true})"},
        {"/v1/messages", R"({"stream":true,"model":"m"})", R"({"model":"m","stream":true})"},
    };
    TestHttpClient client(port);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].target + " " + cases[i].body);
        const auto reply = client.request("POST", cases[i].target, {{"x-api-key", "local-key"}}, cases[i].body);
        EXPECT_EQ(reply.status, 200);
        ASSERT_EQ(upstream.requests().size(), i + 1);
        EXPECT_EQ(upstream.requests()[i].body, cases[i].sent);
    }
}

TEST_F(GatewayEndToEndTest, ClientLeavingMidStreamFinishesTheRowAndDropsTheUpstream) {
    state->set_accounts({account("acc")});
    upstream.on("/acc/anthropic/v1/messages",
                UpstreamScript::stream({{0ms, "data: {\"message\":{\"usage\":{\"input_tokens\":8}}}\n\n"},
                                        {0ms, "data: {\"delta\":{\"text\":\"abc\"}}\n\n"},
                                        {30s, "data: {\"usage\":{\"output_tokens\":99}}\n\n"}}));
    {
        TestHttpClient client(port);
        client.send_raw(
            "POST /v1/messages HTTP/1.1\r\nHost: x\r\nx-api-key: local-key\r\nContent-Length: 28\r\n\r\n"
            R"({"model":"m","stream":true})" "\n");
        const auto head = client.read_head();
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.headers.find("x-quenlor-served-by"), "acc/m");
        EXPECT_FALSE(client.read_some().empty());
        client.close();
    }
    ASSERT_TRUE(FakeUpstream::wait_until([&] {
        const auto all = rows();
        return all.size() == 1 && all[0].status.has_value();
    }));
    EXPECT_EQ(rows()[0].status, 200);
    EXPECT_EQ(rows()[0].prompt_tokens, 8);
    EXPECT_EQ(rows()[0].completion_tokens, 0);
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return state->http().active_transfers() == 0; }));
}

TEST_F(GatewayEndToEndTest, LedgerFailureDuringAdmissionAnswers500WithoutTheNotes) {
    state->set_accounts({account("blocked"), account("acc")});
    ASSERT_TRUE(ledger_block(*ledger, "blocked", UtcTime::from_unix_millis(UtcTime::now().unix_millis() + 60'000), "x"));
    ASSERT_TRUE(ledger->with_connection([](SqliteConnection& db) { return db.execute_batch("DROP TABLE usage"); }));
    TestHttpClient client(port);
    const auto reply = client.request("POST", "/v1/chat/completions", {{"x-api-key", "local-key"}}, R"({"model":"m"})");
    EXPECT_EQ(reply.status, 500);
    const auto error = nlohmann::json::parse(reply.body)["error"];
    EXPECT_EQ(error["code"], "ledger");
    EXPECT_EQ(error["message"].get<std::string>().find("blocked"), std::string::npos) << reply.body;
    EXPECT_EQ(upstream.request_count(), 0u);
}

TEST_F(GatewayEndToEndTest, TokenCountsGoToTheFirstCandidateOnly) {
    auto first = account("one");
    auto second = account("two");
    state->set_accounts({first, second});
    upstream.on("/one/anthropic/v1/messages/count_tokens", UpstreamScript::reply(529, R"({"overloaded":true})"));
    upstream.on("/two/anthropic/v1/messages/count_tokens", UpstreamScript::reply(200, R"({"input_tokens":1})"));
    TestHttpClient client(port);
    const HeaderMap key = {{"x-api-key", "local-key"}};
    const auto reply = client.request("POST", "/v1/messages/count_tokens", key, R"({"model":"m","messages":[]})");
    EXPECT_EQ(reply.status, 529);
    EXPECT_EQ(reply.body, R"({"overloaded":true})");
    EXPECT_FALSE(reply.headers.contains("x-quenlor-served-by"));
    ASSERT_EQ(upstream.requests().size(), 1u);
    EXPECT_EQ(upstream.requests()[0].path, "/one/anthropic/v1/messages/count_tokens");
    EXPECT_FALSE(ledger_block_of(*ledger, "one", UtcTime::now()).value_or(std::nullopt).has_value());
    EXPECT_TRUE(rows().empty());

    // A body that is no JSON asks for the empty model name, which nothing offers.
    const auto unknown = client.request("POST", "/v1/messages/count_tokens", key, "not json");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body)["error"]["type"], "not_found_error");
}

// Concurrent keep-alive clients: no connection may stall another while its handler holds the admission
// lock.
TEST_F(GatewayEndToEndTest, ConcurrentClientsAreAllServed) {
    state->set_accounts({account("acc")});
    upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, R"({"usage":{"prompt_tokens":1}})"));
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            TestHttpClient client(port, 5s);
            for (int i = 0; i < 40; ++i) {
                const auto reply =
                    client.request("POST", "/v1/chat/completions", {{"x-api-key", "local-key"}}, R"({"model":"m"})");
                if (reply.status != 200) failures += 1;
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(upstream.request_count(), 320u);
}

}  // namespace
}  // namespace qn
