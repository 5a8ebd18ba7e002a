// The real server over the real routes against the fake upstream: what is forwarded, relayed and recorded,
// refusals at intake, clients leaving mid-stream, memory on huge answers and lines, and many clients at once.
#include "core/gateway/gateway_router.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/gateway/response_relay.hpp"
#include "core/quota/quota_probe.hpp"
#include "core/runtime/memory_return.hpp"
#include "tests/core/gateway/forwarding_fixture.hpp"
#include "tests/support/peak_memory.hpp"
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
    // The base fixture supplies runtime and state. The hook handed to the router records the
    // account id instead of running a quota probe, so a test can see which accounts would have
    // been refreshed. Port is read from the server once it has been built, hence its place after
    // it.
    GatewayEndToEndTest()
        : server(runtime,
                 gateway_router(state,
                                [this](asio::any_io_executor, std::shared_ptr<GatewayState>, std::string id) {
                                    // The hook is called while the server handles requests on the
                                    // runtime's threads, and the test reads the list from its own
                                    // thread, so both sides take the mutex.
                                    std::lock_guard lock(refreshed_mutex);
                                    refreshed.push_back(id);
                                })),
          port(server.port()) {
        // Port 0 means the listener could not be set up; the server's own error text then explains
        // why the requests that follow fail.
        EXPECT_NE(port, 0) << server.listen_error();
    }

    // The mutex and the list must stay declared above server: members are built in order and
    // destroyed in reverse, so the hook finds both alive from the server's first request to its
    // last. Moving server up would let the hook touch members that are not yet built or already
    // gone.
    std::mutex refreshed_mutex;
    std::vector<std::string> refreshed;
    test::ServedGateway server;
    std::uint16_t port = 0;
};

// Follows one streamed request through its stations: the bytes the client gets, the request the
// upstream got, the ledger row and the quota hook.
TEST_F(GatewayEndToEndTest, StreamedChatCompletionIsRelayedAndRecorded) {
    state->set_accounts({account("acc")});
    const std::string events =
        "data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}],\"usage\":null}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9}}\n\n"
        "data: [DONE]\n\n";
    // The cut after 50 bytes falls inside the first event, right after the quote that opens the
    // usage key, so the gateway sees half a line first and the rest 10 ms later. Handling the
    // chunks as if each held whole lines would break here.
    upstream.on("/acc/v1/chat/completions",
                UpstreamScript::stream({{0ms, events.substr(0, 50)}, {10ms, events.substr(50)}}));

    TestHttpClient client(port);
    const auto reply =
        client.request("POST", "/v1/chat/completions?ignored=1",
                       {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}},
                       R"({"model":"m","stream":true,"messages":[{"role":"user","content":"hi"}]})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.complete);
    // The usage event came because the gateway asked for it: the client, which did not, gets no event
    // without choices.
    const std::string usage_event =
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9}}\n";
    // The erased text ends in one newline while the event ends in two, so the expected body keeps
    // the event's closing blank line. What the gateway drops is the data line; a blank line with
    // no data before it dispatches nothing in an event stream reader.
    EXPECT_EQ(reply.body, std::string(events).erase(events.find(usage_event), usage_event.size()));
    // The value is the serving account's id, a slash and the model.
    EXPECT_EQ(reply.headers.find("x-quenlor-served-by"), "acc/m");
    EXPECT_EQ(reply.headers.find("Content-Type"), "text/event-stream");

    const auto sent = upstream.requests();
    ASSERT_EQ(sent.size(), 1u);
    // The client's query string is not passed on: the target holds the account's base path and the
    // route, without ignored=1.
    EXPECT_EQ(sent[0].target, "/acc/v1/chat/completions");
    // The body is parsed and written out again, so its keys come out in sorted order (messages
    // before model) whatever order the client used, and stream_options is added. The comparison is
    // on exact text, so a change of key order or spacing shows up here.
    EXPECT_EQ(
        sent[0].body,
        R"({"messages":[{"content":"hi","role":"user"}],"model":"m","stream":true,"stream_options":{"include_usage":true}})");
    // The client's local key stops at the gateway; the upstream sees the account's own key in its
    // place.
    EXPECT_EQ(sent[0].headers.find("Authorization"), "Bearer key-acc");

    // A row can exist before its request is over, so its presence is not enough: a status is what
    // marks it as finished, and the token counts are compared after that.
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
    // Exactly one entry: one served request asks for one refresh, of the account that served it.
    EXPECT_EQ(refreshed, std::vector<std::string>{"acc"});
}

// The counterpart of the test before: the same events, but the request names stream_options
// itself, and then the body must arrive byte for byte, usage event included.
TEST_F(GatewayEndToEndTest, AClientThatAskedForTheUsageEventGetsIt) {
    state->set_accounts({account("acc")});
    const std::string events =
        "data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}],\"usage\":null}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9}}\n\n"
        "data: [DONE]\n\n";
    upstream.on("/acc/v1/chat/completions", UpstreamScript::stream({{0ms, events}}));
    TestHttpClient client(port);
    // An explicit null is relayed like include_usage true: the usage event stays in the reply. In
    // the test before, where the field is absent, the event is taken out, so absent and null must
    // not be treated alike.
    for (const char* options : {R"({"include_usage":true})", "null"}) {
        const auto reply = client.request(
            "POST", "/v1/chat/completions",
            {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}},
            std::string(R"({"model":"m","stream":true,"messages":[],"stream_options":)") + options + "}");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, events) << options;
    }
}

// Runs requests that must be turned down before forwarding and checks status and error name in the
// shape of the route asked, then checks that nothing reached the upstream or the ledger.
TEST_F(GatewayEndToEndTest, IntakeRefusalsInTheRoutesShapes) {
    state->set_accounts({account("acc")});
    TestHttpClient client(port);
    const HeaderMap key = {{"x-api-key", "local-key"}};
    struct Case {
        std::string target;
        HeaderMap headers;
        std::string body;
        unsigned status;
        // Compared with error.code where the error has one and with error.type otherwise, because
        // the two route families name their errors in different fields.
        std::string code_or_type;
    };
    // The bodies mark the line between two refusals. An empty body does not parse, so it is
    // invalid_json; [1] parses but is no object, and {"model":5} has a model that is no string, so
    // both are missing_model. The rows without a key send a good body, which leaves the key as the
    // sole reason for the 401.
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
        TestHttpClient fresh(port);  // a refusal from the head alone closes the connection
        const auto reply = fresh.request("POST", c.target, c.headers, c.body);
        EXPECT_EQ(reply.status, c.status);
        const auto body = nlohmann::json::parse(reply.body);
        const auto& error = body["error"];
        // Looking for code first lets one table serve both error shapes.
        EXPECT_EQ(error.contains("code") ? error["code"] : error["type"], c.code_or_type);
    }
    // Checked once after the loop, so it covers all the cases together: a refusal at intake
    // neither contacts an upstream nor leaves a row.
    EXPECT_EQ(upstream.request_count(), 0u);
    EXPECT_TRUE(rows().empty());
    const auto invalid = client.request("POST", "/v1/chat/completions", key, "{");
    // Just the fixed opening of the message is compared; what follows the colon may vary with the
    // parse error.
    EXPECT_TRUE(nlohmann::json::parse(invalid.body)["error"]["message"].get<std::string>().starts_with(
        "请求体不是合法 JSON："));
}

// Each body goes through the gateway and is compared with the exact text the upstream received, so
// an added stream_options or a changed value would show.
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
        // The body expected at the upstream, already in the sorted key order in which the gateway
        // writes it.
        std::string sent;
    };
    // The string "true" is not the boolean, so the first case counts as unstreamed and gets no
    // stream_options; false gets none either. The other two do stream, but over routes where the
    // option is not added. In the last one the keys still change places, since bodies are written
    // out anew even when nothing is added.
    const std::vector<Case> cases = {
        {"/v1/chat/completions", R"({"model":"m","stream":"true"})", R"({"model":"m","stream":"true"})"},
        {"/v1/chat/completions", R"({"model":"m","stream":false})", R"({"model":"m","stream":false})"},
        {"/v1/completions", R"({"model":"m","stream":true})", R"({"model":"m","stream":true})"},
        {"/v1/messages", R"({"stream":true,"model":"m"})", R"({"model":"m","stream":true})"},
    };
    TestHttpClient client(port);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].target + " " + cases[i].body);
        const auto reply =
            client.request("POST", cases[i].target, {{"x-api-key", "local-key"}}, cases[i].body);
        EXPECT_EQ(reply.status, 200);
        // Must hold before the indexing below. It also shows that each client request led to
        // exactly one upstream request.
        ASSERT_EQ(upstream.requests().size(), i + 1);
        EXPECT_EQ(upstream.requests()[i].body, cases[i].sent);
    }
}

// The client takes the head and some of the body, then closes. The row must still be finished with
// the usage seen so far, and the upstream transfer must end without waiting for the rest of the
// script.
TEST_F(GatewayEndToEndTest, ClientLeavingMidStreamFinishesTheRowAndDropsTheUpstream) {
    state->set_accounts({account("acc")});
    // The third piece is due only after 30 s, long after the client has left. Its 99 output tokens
    // are a marker: if they turned up in the row, the gateway would have gone on reading for a
    // client that was gone.
    upstream.on("/acc/anthropic/v1/messages",
                UpstreamScript::stream({{0ms, "data: {\"message\":{\"usage\":{\"input_tokens\":8}}}\n\n"},
                                        {0ms, "data: {\"delta\":{\"text\":\"abc\"}}\n\n"},
                                        {30s, "data: {\"usage\":{\"output_tokens\":99}}\n\n"}}));
    {
        TestHttpClient client(port);
        // The JSON is 27 bytes and the newline makes it the 28 that Content-Length announces;
        // change one and the other must follow, or the server waits for a missing byte or takes a
        // spare one for the next request.
        client.send_raw(
            "POST /v1/messages HTTP/1.1\r\nHost: x\r\nx-api-key: local-key\r\nContent-Length: 28\r\n\r\n"
            R"({"model":"m","stream":true})"
            "\n");
        const auto head = client.read_head();
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.headers.find("x-quenlor-served-by"), "acc/m");
        // Reading a piece before closing makes sure the stream is under way, so this is a
        // departure in mid-body and not before the answer.
        EXPECT_FALSE(client.read_some().empty());
        client.close();
    }
    ASSERT_TRUE(FakeUpstream::wait_until([&] {
        const auto all = rows();
        return all.size() == 1 && all[0].status.has_value();
    }));
    EXPECT_EQ(rows()[0].status, 200);
    // The 8 comes from message.usage.input_tokens in the first event. No output count arrived
    // before the client left, so the row holds 0: the relayed text is not turned into an estimate.
    EXPECT_EQ(rows()[0].prompt_tokens, 8);
    EXPECT_EQ(rows()[0].completion_tokens, 0);
    // The transfer may end slightly after the row is finished, hence the second wait.
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return state->http().active_transfers() == 0; }));
}

// Makes the ledger fail while a request is being admitted. The client must get the ledger error by
// itself, without remarks about accounts that were considered earlier.
TEST_F(GatewayEndToEndTest, LedgerFailureDuringAdmissionAnswers500WithoutTheNotes) {
    state->set_accounts({account("blocked"), account("acc")});
    // The block lasts 60,000 ms from now, far longer than the test, so the first account is still
    // blocked when the request arrives.
    ASSERT_TRUE(ledger_block(*ledger, "blocked",
                             UtcTime::from_unix_millis(UtcTime::now().unix_millis() + 60'000), "x"));
    // The usage table is dropped after the block is written and before the request is sent, so the
    // setup succeeds and the failure falls into the request.
    ASSERT_TRUE(
        ledger->with_connection([](SqliteConnection& db) { return db.execute_batch("DROP TABLE usage"); }));
    TestHttpClient client(port);
    const auto reply =
        client.request("POST", "/v1/chat/completions", {{"x-api-key", "local-key"}}, R"({"model":"m"})");
    EXPECT_EQ(reply.status, 500);
    const auto error = nlohmann::json::parse(reply.body)["error"];
    EXPECT_EQ(error["code"], "ledger");
    // The first account's id doubles as the search word: had the message mentioned that account,
    // the word would be found.
    EXPECT_EQ(error["message"].get<std::string>().find("blocked"), std::string::npos) << reply.body;
    EXPECT_EQ(upstream.request_count(), 0u);
}

TEST_F(GatewayEndToEndTest, TokenCountsGoToTheFirstCandidateOnly) {
    auto first = account("one");
    auto second = account("two");
    // The order of this list is the order of candidates, so account one is asked first.
    state->set_accounts({first, second});
    upstream.on("/one/anthropic/v1/messages/count_tokens",
                UpstreamScript::reply(529, R"({"overloaded":true})"));
    // Account two would answer 200, so a gateway that moved on after the 529 would give itself
    // away by the status and by a second upstream request.
    upstream.on("/two/anthropic/v1/messages/count_tokens",
                UpstreamScript::reply(200, R"({"input_tokens":1})"));
    TestHttpClient client(port);
    const HeaderMap key = {{"x-api-key", "local-key"}};
    const auto reply =
        client.request("POST", "/v1/messages/count_tokens", key, R"({"model":"m","messages":[]})");
    EXPECT_EQ(reply.status, 529);
    EXPECT_EQ(reply.body, R"({"overloaded":true})");
    // The upstream's status and body are relayed as they are, but a token count does not name the
    // account that served it.
    EXPECT_FALSE(reply.headers.contains("x-quenlor-served-by"));
    ASSERT_EQ(upstream.requests().size(), 1u);
    EXPECT_EQ(upstream.requests()[0].path, "/one/anthropic/v1/messages/count_tokens");
    // The result is nested: the outer layer tells whether the ledger could be read, the inner one
    // whether there is a block. An overloaded answer to a count must not keep the account from
    // serving real requests, so none is expected.
    EXPECT_FALSE(ledger_block_of(*ledger, "one", UtcTime::now()).value_or(std::nullopt).has_value());
    EXPECT_TRUE(rows().empty());

    // A body that is no JSON asks for the empty model name, which nothing offers.
    const auto unknown = client.request("POST", "/v1/messages/count_tokens", key, "not json");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body)["error"]["type"], "not_found_error");
}

const HeaderMap local_key = {{"x-api-key", "local-key"}};

// The model is pasted in without escaping, so it must not contain quotes or backslashes. For
// example, "m" with true gives {"model":"m","stream":true}.
std::string chat_body(const std::string& model, bool stream) {
    return R"({"model":")" + model + R"(","stream":)" + (stream ? "true" : "false") + "}";
}

// Reads a reply's body as it arrives without keeping it; returns how many bytes came (raw, framing included
// for a chunked body) and the last `tail` of them.
std::pair<std::size_t, std::string> drain_body(TestHttpClient& client, std::size_t tail = 256) {
    std::size_t total = 0;
    std::string last;
    // An empty piece ends the loop, so callers ask for Connection: close; on a connection kept
    // open the loop would still be waiting after the body's last byte.
    for (std::string piece = client.read_some(); !piece.empty(); piece = client.read_some()) {
        total += piece.size();
        last += piece;
        // Cutting back only past twice the tail avoids shifting the text for each small piece.
        // With a tail of 256 the text may grow to 512 bytes and is then cut to its last 256, so
        // what is returned can be up to twice the tail long.
        if (last.size() > 2 * tail) last.erase(0, last.size() - tail);
    }
    return {total, last};
}

TEST_F(GatewayEndToEndTest, HeadValuesTooLongToSendAreLeftOutAndTheAnswerStillGoesOut) {
    // One length serves both overlong values: the model makes the served-by value 70,004
    // characters with "acc/" in front, and the upstream's Content-Type gets a parameter of 70,000.
    const std::string long_model(70'000, 'm');
    auto acc = account("acc");
    acc.models = {long_model};
    state->set_accounts({acc});
    auto script = UpstreamScript::reply(200, R"({"usage":{"prompt_tokens":3,"completion_tokens":4}})", "");
    script.raw_headers.add("Content-Type", "application/json; x=" + std::string(70'000, 'c'));
    upstream.on("/acc/v1/chat/completions", script);

    TestHttpClient client(port);
    const auto reply =
        client.request("POST", "/v1/chat/completions", local_key, chat_body(long_model, false));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, script.body);
    // The two fields fare differently: served-by is left out altogether, while Content-Type still
    // goes out as plain application/json, so the client knows how to read the body.
    EXPECT_FALSE(reply.headers.contains("x-quenlor-served-by"));
    EXPECT_EQ(reply.headers.find("Content-Type"), "application/json");
    // Read without waiting: the row of a whole answer has to be there, with its usage, by the time
    // the client holds the reply.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].status, 200);
    EXPECT_EQ(rows()[0].prompt_tokens, 3);
}

TEST_F(GatewayEndToEndTest, RelayedStatusesGoOutWithTheirStandardReasonPhrase) {
    state->set_accounts({account("acc")});
    struct Case {
        unsigned status;
        std::string reason;  // as the client reads it
    };
    const std::vector<Case> cases = {
        {200, "OK"},
        {425, "Too Early"},  // a registered code Beast's own table lacks
        {451, "Unavailable For Legal Reasons"},
        {999, " "},  // no standard phrase: as near to none as the status line allows
    };
    TestHttpClient client(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto script = UpstreamScript::reply(c.status, "{}");
        // The upstream's own wording differs from each expected phrase, so passing it on would
        // fail in all the cases.
        script.reason = "Upstream Own Words";
        // Setting the same path again replaces the script of the round before.
        upstream.on("/acc/v1/chat/completions", script);
        const auto reply = client.request("POST", "/v1/chat/completions", local_key, chat_body("m", false));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.reason, c.reason);
    }
}

// Covers the two ways a whole answer can fail after a good head, too many bytes and a body that
// breaks off, one on each route so that both error styles are seen.
TEST_F(GatewayEndToEndTest, AWholeAnswerThatCannotBeReadIs502InTheClientsStyleAndLeavesNoRow) {
    auto acc = account("acc");
    acc.models = {"big", "cut"};
    state->set_accounts({acc});
    // One byte past the cap is the smallest answer that must be refused.
    upstream.on("/acc/v1/chat/completions", UpstreamScript::generated(relay_body_cap + 1));
    auto cut = UpstreamScript::stream({{0ms, R"({"usage":)"}}, "application/json");
    // The transfer ends after the opening of a JSON object, with no proper end of body, so the
    // gateway cannot take the piece for a complete answer.
    cut.cut_after_chunks = true;
    upstream.on("/acc/anthropic/v1/messages", cut);

    TestHttpClient client(port);
    const auto too_large = client.request("POST", "/v1/chat/completions", local_key, chat_body("big", false));
    EXPECT_EQ(too_large.status, 502);
    EXPECT_EQ(nlohmann::json::parse(too_large.body)["error"]["code"], "upstream_unreadable");
    // The same body helper fits this route as well, since intake needs just the model.
    const auto broken = client.request("POST", "/v1/messages", local_key, chat_body("cut", false));
    EXPECT_EQ(broken.status, 502);
    EXPECT_EQ(nlohmann::json::parse(broken.body)["error"]["type"], "api_error");
    // Neither request got an answer the client could use, so neither may remain in the ledger, not
    // even as an unfinished row.
    EXPECT_TRUE(rows().empty());
}

// Sends a 48 MiB answer through the gateway and bounds the rise in the process's peak memory. The
// client side keeps only a short tail, so what is measured is mainly the gateway's own hold on the
// body.
TEST_F(GatewayEndToEndTest, AWholeAnswerCostsAboutItsOwnSize) {
    if (!test::resident_memory_is_meaningful()) GTEST_SKIP() << "resident memory is not the program's here";
    configure_memory_return();
    state->set_accounts({account("acc")});
    constexpr std::size_t content = 48 * 1024 * 1024;
    // The three parts form one JSON document: this opening ends inside a string, the generated
    // bytes are its content, and the trailer closes the string and adds the usage. Opening and
    // trailer must match, or the usage could not be parsed.
    auto script =
        UpstreamScript::stream({{0ms, R"({"choices":[{"message":{"content":")"}}, "application/json");
    script.generated_bytes = content;
    script.generated_trailer = R"("}}],"usage":{"prompt_tokens":5,"completion_tokens":6}})";
    upstream.on("/acc/v1/chat/completions", script);

    // Created after the script and before the request, so that the rise covers the exchange alone.
    const test::PeakMemory peak;
    TestHttpClient client(port, 60s);
    // Connection: close lets drain_body run to the end of the stream, and the 13 is the length of
    // {"model":"m"}.
    client.send_raw(
        "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nx-api-key: local-key\r\nConnection: close\r\n"
        "Content-Length: 13\r\n\r\n{\"model\":\"m\"}");
    const auto head = client.read_head();
    EXPECT_EQ(head.status, 200);
    const auto [bytes, tail] = drain_body(client);
    EXPECT_GT(bytes, content);
    EXPECT_TRUE(tail.ends_with(script.generated_trailer));
    // The bound is 48 + 12 = 60 MiB. One copy of the body fits under it; a second full copy would
    // take 96 MiB and fail.
    EXPECT_LT(peak.rise(), content + content / 4) << "peak rise of " << peak.rise() / 1024 / 1024 << " MiB";
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].prompt_tokens, 5);
    EXPECT_EQ(rows()[0].completion_tokens, 6);
}

// Sends a stream whose first line is 64 MiB long, followed by an ordinary usage event. The long
// line must be passed on without being gathered in memory, and reading by lines must pick up again
// after it.
TEST_F(GatewayEndToEndTest, AnOverlongStreamLineCostsNoMoreThanTheLineLimit) {
    if (!test::resident_memory_is_meaningful()) GTEST_SKIP() << "resident memory is not the program's here";
    configure_memory_return();
    state->set_accounts({account("acc")});
    constexpr std::size_t line = 64 * 1024 * 1024;
    auto script = UpstreamScript::generated(line);
    // The leading newline ends the generated line; without it the usage event would be part of
    // that line and would not be read.
    script.generated_trailer =
        "\ndata: {\"choices\":[],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":6}}\n\n";
    upstream.on("/acc/v1/chat/completions", script);

    const test::PeakMemory peak;
    TestHttpClient client(port, 60s);
    const std::string body = chat_body("m", true);
    client.send_raw(
        "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nx-api-key: local-key\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(client.read_head().status, 200);
    const auto [bytes, tail] = drain_body(client);
    // The long line still reaches the client in full. The count includes chunk framing, so it can
    // only be compared as greater than.
    EXPECT_GT(bytes, line);
    // The usage event after the long line is read, and kept from the client that did not ask for it.
    EXPECT_EQ(tail.find("completion_tokens"), std::string::npos);
    // At 24 MiB the bound is well under the 64 MiB line, so holding the line whole even once would
    // fail.
    EXPECT_LT(peak.rise(), 24u * 1024 * 1024) << "peak rise of " << peak.rise() / 1024 / 1024 << " MiB";
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return rows().size() == 1 && rows()[0].status.has_value(); }));
    EXPECT_EQ(rows()[0].prompt_tokens, 5);
    EXPECT_EQ(rows()[0].completion_tokens, 6);
}

// Other tests wait for the row; this one deliberately does not. A client that has seen the end of
// its stream must find its row finished at once.
TEST_F(GatewayEndToEndTest, AStreamsRowIsSettledBeforeItsClientSeesTheEnd) {
    state->set_accounts({account("acc")});
    upstream.on("/acc/v1/chat/completions",
                UpstreamScript::stream({{0ms, "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":2}}\n\n"},
                                        {0ms, "data: [DONE]\n\n"}}));
    TestHttpClient client(port);
    // Repeated 100 times because a wrong order would be a race that a single run could easily
    // miss.
    for (int i = 1; i <= 100; ++i) {
        const auto reply = client.request("POST", "/v1/chat/completions", local_key, chat_body("m", true));
        ASSERT_TRUE(reply.complete);
        const auto all = rows();
        // Rows add up over the rounds, so round i must find exactly i of them, the newest
        // included.
        ASSERT_EQ(all.size(), static_cast<std::size_t>(i));
        ASSERT_TRUE(std::ranges::all_of(all, [](const RequestRow& row) { return row.status.has_value(); }))
            << "request " << i << ": its row was still in flight";
    }
}

TEST_F(GatewayEndToEndTest, ModelRequestsWithoutTheKeyAreRefusedBeforeTheirBodyIsRead) {
    // Only the head is sent: the refusal must come without the 2 MiB body.
    const struct {
        const char* target;
        HeaderMap headers;
        const char* code_or_type;
    } cases[] = {
        {"/v1/chat/completions", {}, "invalid_api_key"},
        {"/v1/chat/completions", {{"Authorization", "Bearer wrong"}}, "invalid_api_key"},
        {"/v1/messages", {}, "authentication_error"},
        {"/v1/messages/count_tokens", {{"x-api-key", "wrong"}}, "authentication_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // With a 5 s limit, a server that waited for the missing body would fail the test instead
        // of holding it up.
        TestHttpClient client(port, 5s);
        std::string head =
            std::string("POST ") + c.target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n";
        for (const auto& [name, value] : c.headers) head += name + ": " + value + "\r\n";
        client.send_raw(head + "\r\n");
        const auto reply = client.read_response();
        EXPECT_EQ(reply.status, 401);
        const auto error = nlohmann::json::parse(reply.body)["error"];
        EXPECT_EQ(error.contains("code") ? error["code"] : error["type"], c.code_or_type);
        // The announced body was not read, so the connection cannot be used again: body bytes sent
        // later would be taken for the next request.
        EXPECT_TRUE(client.server_closed());
    }
    // With the key, the body is read as before (the go-ahead comes first when it is asked for).
    TestHttpClient client(port);
    // The counterpart with a good key: the 100 shows that the key check let the request through
    // and that the server is ready to read the body.
    client.send_raw(
        "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nx-api-key: local-key\r\n"
        "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(client.read_head().status, 100);
}

// Concurrent keep-alive clients: no connection may stall another while its handler holds the admission
// lock.
TEST_F(GatewayEndToEndTest, ConcurrentClientsAreAllServed) {
    state->set_accounts({account("acc")});
    upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, R"({"usage":{"prompt_tokens":1}})"));
    // The threads only count failures and leave the comparing to the test's own thread, after they
    // have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            // Each thread has its own connection and keeps it for its 40 requests; the 5 s limit
            // stops a stalled one from waiting without end.
            TestHttpClient client(port, 5s);
            for (int i = 0; i < 40; ++i) {
                const auto reply = client.request("POST", "/v1/chat/completions",
                                                  {{"x-api-key", "local-key"}}, R"({"model":"m"})");
                if (reply.status != 200) failures += 1;
            }
        });
    }
    // Joined before the counts are read, so no request is still on its way.
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    // 8 clients times 40 requests make 320: none was lost and none was sent upstream twice.
    EXPECT_EQ(upstream.request_count(), 320u);
}

}  // namespace
}  // namespace qn
