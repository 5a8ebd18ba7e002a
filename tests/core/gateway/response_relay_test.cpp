// Tests of relaying an upstream answer: streams passed on byte for byte with their usage recorded, cut
// streams, clients leaving, whole answers' content type, and the 499 row of an abandoned request.
#include "core/gateway/response_relay.hpp"

#include <gtest/gtest.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "core/gateway/upstream_forwarding.hpp"
#include "tests/core/gateway/forwarding_fixture.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::ScriptStep;
using test::UpstreamScript;

// Fixture that runs the relay against a scripted upstream and a real ledger row. relay() produces
// the reply, drain() reads its stream, and finished_row() then waits for the row's outcome. Since
// finished_row() expects exactly one row, a test that loops over cases clears the account's rows
// before each one.
class ResponseRelayTest : public test::ForwardingFixture {
protected:
    // Sends a request to the fake upstream at `path` and relays its answer with a fresh row.
    // A non-success row is removed first, as the proxy does.
    GatewayResponse relay(const std::string& path, bool stream, std::uint64_t estimate = 0) {
        const auto row_id = ledger_begin(*ledger, "acc", "up", UtcTime::now());
        EXPECT_TRUE(row_id.has_value());
        // EXPECT_TRUE does not stop the helper, and ASSERT_TRUE cannot be used in a function that
        // returns a value, so a fallback id keeps this line valid when the insert failed.
        UsageRowGuard row(ledger, row_id.value_or(0));
        row.mark_sent();
        HttpRequest request;
        request.method = "POST";
        request.url = upstream.url(path);
        auto answer = run(state->http().send(request));
        EXPECT_TRUE(answer.has_value());
        // Discarding has to come before the handoff, because the guard is moved into it. Statuses
        // from 300 up therefore leave no row behind, while a 204 keeps its row.
        if (answer->status() >= 300) (void)row.discard();
        RelayHandoff handoff{state, "acc/up", std::move(row), estimate, stream};
        return run(relay_response(std::move(*answer), std::move(handoff)));
    }
    // Reads a streamed reply to its end; false when it broke off.
    bool drain(GatewayResponse& reply, std::string& body) {
        for (;;) {
            // The result has two layers: an empty outer one means the stream broke, an empty inner
            // one means it ended normally. Bytes received before a break stay in body, so callers
            // can check them as well.
            auto chunk = run(reply.stream());
            if (!chunk) return false;
            if (!*chunk) return true;
            body += **chunk;
        }
    }
    // The single row once it has a status.
    RequestRow finished_row() {
        // The row may get its status after the reply has been read or dropped, so the ledger is
        // polled rather than read once.
        EXPECT_TRUE(FakeUpstream::wait_until([&] {
            const auto all = rows();
            return all.size() == 1 && all[0].status.has_value();
        }));
        const auto all = rows();
        // After a timeout without rows a default row is returned, so the caller's checks fail
        // instead of indexing an empty list.
        return all.empty() ? RequestRow{} : all[0];
    }
};

TEST_F(ResponseRelayTest, StreamsArePassedOnByteForByteWithTheirUsage) {
    struct Case {
        std::vector<ScriptStep> steps;
        std::int64_t prompt;
        std::int64_t completion;
    };
    // Reported usage takes precedence over the estimate of 40 that each case passes. In the second
    // case the later output count 15 replaces the earlier 1, while the input count 25 from the
    // first event is kept. In the last case 7 bytes halved give 3.5, rounded up to 4.
    const std::vector<Case> cases = {
        // OpenAI style: usage null until the last chunk; one data line split across chunks.
        {{{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\"hé\"}}],\"usage\":null}\n\nda"},
          {5ms, "ta: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":4}}\n\n"},
          {0ms, "data: [DONE]\n\n"}},
         12,
         4},
        // Anthropic style: input under "message" first, output at the top level later.
        {{{0ms,
           "event: message_start\ndata: "
           "{\"message\":{\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}\n\n"},
          {0ms, "event: content_block_delta\ndata: {\"delta\":{\"text\":\"hi\"}}\n\n"},
          {0ms, "event: message_delta\ndata: {\"usage\":{\"output_tokens\":15}}\n\n"}},
         25,
         15},
        // No usage at all: the estimate and half the 7 delta bytes, rounded up.
        {{{0ms, "data: {\"delta\":{\"text\":\"1234567\"}}\n\n"}}, 40, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        (void)ledger_forget_account(*ledger, "acc");
        std::string expected;
        // Only the joined bytes are compared, so the relay is free to deliver them in other chunk
        // sizes.
        for (const auto& step : c.steps) expected += step.bytes;
        upstream.on("/s", UpstreamScript::stream(c.steps, "text/event-stream; charset=utf-8"));
        auto reply = relay("/s", true, 40);
        // The stream must exist before drain() calls it, so a missing one ends the test here.
        ASSERT_TRUE(reply.stream);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.headers.find("Content-Type"), "text/event-stream; charset=utf-8");
        EXPECT_EQ(reply.headers.find("x-quenlor-served-by"), "acc/up");
        std::string body;
        EXPECT_TRUE(drain(reply, body));
        EXPECT_EQ(body, expected);
        const auto row = finished_row();
        EXPECT_EQ(row.status, 200);
        EXPECT_EQ(row.prompt_tokens, c.prompt);
        EXPECT_EQ(row.completion_tokens, c.completion);
    }
}

TEST_F(ResponseRelayTest, CutUpstreamBreaksTheReplyAndFinishesWithWhatWasSeen) {
    auto script = UpstreamScript::stream(
        {{0ms, "data: {\"usage\":{\"prompt_tokens\":7,\"completion_tokens\":2}}\n\n"}});
    // The upstream breaks the connection after its last chunk instead of ending the body properly,
    // which the reader must be able to tell apart from a normal end.
    script.cut_after_chunks = true;
    upstream.on("/cut", script);
    auto reply = relay("/cut", true);
    std::string body;
    EXPECT_FALSE(drain(reply, body));
    EXPECT_EQ(body, "data: {\"usage\":{\"prompt_tokens\":7,\"completion_tokens\":2}}\n\n");
    const auto row = finished_row();
    // The 200 was already relayed when the break came, so the row keeps that status, along with
    // the tokens seen up to then.
    EXPECT_EQ(row.status, 200);
    EXPECT_EQ(row.prompt_tokens, 7);
    EXPECT_EQ(row.completion_tokens, 2);
}

TEST_F(ResponseRelayTest, ClientLeavingMidStreamDropsTheUpstreamAndFinishesTheRow) {
    upstream.on("/slow", UpstreamScript::stream(
                             {{0ms, "data: {\"usage\":{\"prompt_tokens\":3}}\n\n"}, {60s, "late"}}));
    {
        auto reply = relay("/slow", true);
        // Reading one chunk first makes sure the usage has passed through the relay before the
        // reply is destroyed. The next chunk is due only 60 s later, so the upstream is still open
        // at that moment.
        auto first = run(reply.stream());
        ASSERT_TRUE(first && *first);
    }  // the reply body is dropped: the client went away
    const auto row = finished_row();
    EXPECT_EQ(row.status, 200);
    EXPECT_EQ(row.prompt_tokens, 3);
    // The row being finished does not prove that the connection was released, so the transfer
    // count is checked separately.
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return state->http().active_transfers() == 0; }));
}

TEST_F(ResponseRelayTest, WholeAnswersCarryTheCheckedContentTypeAndTheirUsage) {
    struct Case {
        unsigned status;
        std::optional<std::string> content_type;
        std::string body;
        bool stream;
        std::string relayed_type;
        std::optional<std::int64_t> row_status;  // none: no ledger call
    };
    // A content type with non-ASCII bytes, or none at all, is replaced by application/json. The
    // 400 case asks for a stream but must still come back whole, and relay() has discarded its
    // row.
    const std::vector<Case> cases = {
        {200, "application/json; charset=utf-8", R"({"usage":{"prompt_tokens":10,"completion_tokens":5}})",
         false, "application/json; charset=utf-8", 200},
        {200, "text/pl\xC3\xA4in", "not json", false, "application/json", 200},
        {200, std::nullopt, R"({"message":{"usage":{"input_tokens":2}}})", false, "application/json", 200},
        {400, "application/json", R"({"error":"bad"})", true, "application/json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        (void)ledger_forget_account(*ledger, "acc");
        UpstreamScript script = UpstreamScript::reply(c.status, c.body, "");
        // Clears the scripted headers so that the upstream sends exactly the case's content type,
        // or none.
        script.headers = {};
        if (c.content_type) script.headers.add("Content-Type", *c.content_type);
        upstream.on("/w", script);
        auto reply = relay("/w", c.stream);
        EXPECT_FALSE(reply.stream);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.headers.find("Content-Type"), c.relayed_type);
        EXPECT_EQ(reply.headers.find("x-quenlor-served-by"), "acc/up");
        // The ledger is read without waiting, so the row of a whole answer must be finished by the
        // time relay() returns.
        ASSERT_EQ(rows().size(), c.row_status ? 1u : 0u);
        if (c.row_status) {
            EXPECT_EQ(rows()[0].status, c.row_status);
        }
    }
}

TEST_F(ResponseRelayTest, RelayedStatusAndNoContentAnswers) {
    // 99 and 1000 lie just outside the three-digit statuses and become 502, while 999 is passed on
    // unchanged.
    EXPECT_EQ(relayed_status(99), 502);
    EXPECT_EQ(relayed_status(1000), 502);
    EXPECT_EQ(relayed_status(999), 999);
    upstream.on("/empty", UpstreamScript::reply(204, ""));
    // A stream is asked for, but a 204 has no body, so the reply must carry no stream and the row
    // must still be finished.
    auto reply = relay("/empty", true);
    EXPECT_EQ(reply.status, 204);
    EXPECT_FALSE(reply.stream);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(finished_row().status, 204);
}

// A client that goes away while the request is upstream leaves its attempt counted as 499; one that goes
// away while waiting for admission leaves no row at all.
TEST_F(ResponseRelayTest, HandlerAbandonedAfterSendingFinishesTheRowAs499) {
    upstream.on("/a/v1/chat/completions", UpstreamScript::silent());
    ForwardRequest request;
    request.path = "chat/completions";
    request.body = nlohmann::json::parse(R"({"model":"m"})");
    const std::vector<Candidate> candidates = {candidate("a")};
    ProxyContext context{state, {}};

    // A cancellation signal is not thread-safe, so the coroutine runs on a strand and the signal
    // is emitted from that same strand.
    auto strand = asio::make_strand(runtime.executor());
    asio::cancellation_signal cancel;
    // Holding the admission lock keeps the first walk queued, before it can send anything.
    auto held = state->admission().try_lock();
    ASSERT_TRUE(held);
    auto waiting = asio::co_spawn(strand, walk_candidates(context, request, candidates),
                                  asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Cancelling before the walk has queued would test a different moment, so the test waits until
    // it is counted as waiting.
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return state->admission().waiting() == 1; }));
    asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    // get() blocks until the coroutine has ended, which also keeps the signal captured by
    // reference alive long enough.
    EXPECT_THROW(waiting.get(), boost::system::system_error);
    // Without this release the second walk would queue as well and never reach the upstream.
    held.reset();
    EXPECT_TRUE(rows().empty());

    // The second walk gets its own signal, so nothing is shared with the cancelled one.
    asio::cancellation_signal cancel_sent;
    auto sent = asio::co_spawn(strand, walk_candidates(context, request, candidates),
                               asio::bind_cancellation_slot(cancel_sent.slot(), asio::use_future));
    // A count of exactly one also shows that the first walk sent no request.
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == 1; }));
    asio::post(strand, [&] { cancel_sent.emit(asio::cancellation_type::terminal); });
    EXPECT_THROW(sent.get(), boost::system::system_error);
    const auto row = finished_row();
    EXPECT_EQ(row.status, 499);
    // Besides the 499 in the ledger, the upstream must see its connection closed, so the abandoned
    // request does not linger.
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return upstream.client_disconnects() == 1; }));
}

}  // namespace
}  // namespace qn
