// Tests of the gateway's HTTP server over stub routes: loopback only, routing on the wire, body and head
// limits, Expect: 100-continue, streamed and cut replies, unsendable fields, clients leaving.
#include "core/gateway/gateway_server.hpp"

#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/gateway/gateway_request_parser.hpp"
#include "core/gateway/model_list.hpp"
#include "core/http/http_client.hpp"
#include "core/net/loopback_listener.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/test_http_client.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::TestHttpClient;
using test::UpstreamScript;

// A body stream over a fixed list of pieces; an empty optional in the list breaks the body off.
BodyStream pieces(std::vector<std::optional<std::string>> list) {
    // The list and the position of the next piece live behind a shared pointer, so copies of the
    // stream share one position and carry on where another left off.
    auto state =
        std::make_shared<std::pair<std::vector<std::optional<std::string>>, std::size_t>>(std::move(list), 0);
    // The coroutine reaches state through the lambda object and not through its own frame, so the
    // stream must outlive the call being awaited.
    return [state]() -> asio::awaitable<BodyChunk> {
        auto& [items, next] = *state;
        // An empty optional is the end of the body. An empty string is an ordinary piece and does
        // not end it.
        if (next == items.size()) co_return std::optional<std::string>{};
        auto& item = items[next++];
        // The position has already moved on, so the break is reported once and a further call
        // would go on with the next item.
        if (!item) co_return std::unexpected(std::string("upstream broke off"));
        co_return std::optional<std::string>(*item);
    };
}

// A body stream that relays an upstream answer piece by piece.
BodyStream relay(std::shared_ptr<HttpResponse> upstream) {
    // The shared pointer keeps the upstream answer alive as long as the stream exists; letting go
    // of the stream is thus what lets go of the transfer.
    return [upstream]() -> asio::awaitable<BodyChunk> {
        auto chunk = co_await upstream->next_chunk();
        // The client's error is reduced to its text, the form in which a body stream reports a
        // break; the end of the body, an empty optional, passes through unchanged below.
        if (!chunk) co_return std::unexpected(chunk.error().text);
        co_return std::move(*chunk);
    };
}

class GatewayServerTest : public ::testing::Test {
protected:
    static HttpClient direct_client() {
        HttpClientOptions options;
        // Proxy settings are given explicitly and left empty, so the requests to the fake upstream
        // do not depend on the option's default.
        options.proxies = ProxySettings{};
        return *HttpClient::create(options);
    }

    // routes() runs while the fixture is still being built. Its handlers keep this and use client,
    // upstream and handler_calls, all of which are declared, and so built, before server.
    GatewayServerTest() : client(direct_client()), server(runtime, routes()), port(server.port()) {
        EXPECT_NE(port, 0) << server.listen_error();
    }

    // Stub handlers whose replies show what the server passed in. The proxy route picks its
    // behaviour by path, so a test chooses a case by the target it asks for.
    GatewayRoutes routes() {
        GatewayRoutes r;
        r.list_models = [](HeaderMap headers) -> asio::awaitable<GatewayResponse> {
            Account account;
            account.id = "a";
            account.models = {"m"};
            // The real model list over one fixed account, with "k" as the local key.
            co_return list_models_response("k", headers, {account});
        };
        r.messages = [this](HeaderMap, std::string body) -> asio::awaitable<GatewayResponse> {
            // Counted so that tests can prove a refused request did not reach a handler.
            handler_calls += 1;
            co_return GatewayResponse::json(200, "messages:" + body);
        };
        r.count_tokens = [this](HeaderMap, std::string body) -> asio::awaitable<GatewayResponse> {
            handler_calls += 1;
            co_return GatewayResponse::json(200, "count:" + body);
        };
        r.openai_proxy = [this](std::string path, HeaderMap headers,
                                std::string body) -> asio::awaitable<GatewayResponse> {
            handler_calls += 1;
            if (path == "stream")
                co_return GatewayResponse{
                    // The empty piece in the middle is the point: written as it is, it would
                    // become a chunk of length zero, which ends a chunked body, and the client
                    // would lose b and c.
                    200, {{"Content-Type", "text/event-stream"}}, {}, pieces({"a", "", "b", "c"})};
            // The missing item breaks the body off after "a", when status and head have already
            // gone out.
            if (path == "cut") co_return GatewayResponse{200, {}, {}, pieces({"a", std::nullopt})};
            if (path == "headers") {
                // Mixes fields that must go out with ones that must not: a value with a line break
                // in it, which would start a field of its own, a Content-Length that contradicts
                // the 4-byte body, a value exactly at the limit, and a value and a name well
                // beyond it.
                co_return GatewayResponse{200,
                                          {{"x-quenlor-served-by", "acc/m\r\nX-Evil: 1"},
                                           {"x-kept", "yes"},
                                           {"Content-Length", "999"},
                                           {"x-at-limit", std::string(reply_header_value_limit, 'v')},
                                           {"x-too-long", std::string(70'000, 'v')},
                                           {std::string(70'000, 'n'), "v"}},
                                          "body",
                                          {}};
            }
            if (path == "aborted") {
                // A wait inside the handler was cancelled while its client stays: nothing was answered yet.
                throw boost::system::system_error(asio::error::operation_aborted);
            }
            if (path == "relay" || path == "hang") {
                HttpRequest request;
                // The path doubles as the upstream's target, so the script a test sets for /relay
                // or /hang decides how the answer behaves.
                request.url = upstream.url("/" + path);
                auto answer = co_await client.send(request);
                if (!answer) co_return GatewayResponse::text(502, answer.error().text);
                // The answer moves into a shared pointer held by the body stream, so it outlives
                // this handler, which returns before the body has been sent.
                co_return GatewayResponse{
                    200, {}, {}, relay(std::make_shared<HttpResponse>(std::move(*answer)))};
            }
            // Echoes path and body, and the key if there is one, so a test can see how the target
            // was decoded and which bytes were read as the body.
            std::string reply = "path=" + path + ";body=" + body;
            if (auto key = headers.find("x-api-key")) reply += ";key=" + std::string(*key);
            co_return GatewayResponse::text(200, reply);
        };
        r.refuse_before_body = [](Route, const HeaderMap& headers) -> std::optional<GatewayResponse> {
            // Fails on request, outside the route handlers and before the body is read; other
            // requests are let through by the empty optional.
            if (headers.contains("x-fail")) throw std::runtime_error("the check failed");
            return std::nullopt;
        };
        return r;
    }

    // The order matters: server comes after all that its handlers use, so it is destroyed before
    // them, and runtime comes first because it must outlast the server.
    Runtime runtime{4};
    FakeUpstream upstream;
    HttpClient client;
    // Atomic because handlers run on the runtime's four threads while the test reads the count.
    std::atomic<int> handler_calls{0};
    test::ServedGateway server;
    std::uint16_t port = 0;
};

TEST(GatewayListener, ListensOnLoopbackOnly) {
    Runtime runtime{1};
    // Port 0 lets the system pick a free port; the address reported must then hold the port
    // actually bound, not the 0 asked for.
    const auto listener = bind_gateway_listener(runtime.executor(), 0);
    ASSERT_TRUE(listener) << listener.error().message();
    EXPECT_EQ(listener->acceptor.local_endpoint().address().to_string(), "127.0.0.1");
    EXPECT_EQ(listener->address, listener->acceptor.local_endpoint());
    EXPECT_NE(listener->address.port(), 0);
}

TEST_F(GatewayServerTest, HealthAnswersWithoutKeyOnAKeptAliveConnection) {
    TestHttpClient http(port);
    for (int i = 0; i < 2; ++i) {
        const auto reply = http.request("GET", "/health");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "ok");
        EXPECT_EQ(reply.headers.find("Content-Type"), "text/plain; charset=utf-8");
    }
    // A reply to HEAD carries no body. The GET after it on the same connection shows that none was
    // sent by mistake: stray bytes would be read as the start of the next reply.
    const auto head = http.request("HEAD", "/health");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(http.request("GET", "/health").body, "ok");
}

TEST_F(GatewayServerTest, RoutesOverTheWire) {
    TestHttpClient http(port);
    // A null body or allow means that the case does not check it. A null body goes with the 400,
    // whose text is checked by its opening.
    const struct {
        const char* method;
        const char* target;
        unsigned status;
        const char* body;
        const char* allow;
    } cases[] = {
        {"GET", "/nope", 404, "", nullptr},
        {"POST", "/v1/models", 405, "", "GET,HEAD"},
        {"GET", "/v1/chat/completions", 405, "", "POST"},
        {"DELETE", "/health", 405, "", "GET,HEAD"},
        {"POST", "/v1/../health", 404, "", nullptr},
        {"POST", "/v1/x/%2e%2e/y", 404, "", nullptr},
        {"POST", "/v1/%FF%FE", 400, nullptr, nullptr},
        {"POST", "/v1/chat/completions?key=1", 200, "path=chat/completions;body=hi", nullptr},
        {"POST", "/v1/a%20b%3Fc", 200, "path=a b?c;body=hi", nullptr},
        {"POST", "/v1/messages", 200, "messages:hi", nullptr},
        {"POST", "/v1/messages/count_tokens", 200, "count:hi", nullptr},
    };
    // The table pins how targets are read. Dot segments are refused and not resolved, plain or as
    // %2e%2e, so /v1/../health does not reach /health. %FF%FE decodes to bytes that are not UTF-8
    // and is a bad request. An encoded %3F becomes a question mark within the path, while a plain
    // one starts the query, which the handler does not see.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        TestHttpClient fresh(port);  // refusals of requests with a body close the connection
        // The body goes along with every method, GET and DELETE included.
        const auto reply = fresh.request(c.method, c.target, {}, "hi");
        EXPECT_EQ(reply.status, c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(reply.body, c.body);
        }
        if (c.status == 400) {
            EXPECT_TRUE(reply.body.starts_with("Invalid URL: ")) << reply.body;
        }
        if (c.allow != nullptr) {
            EXPECT_EQ(reply.headers.find("Allow"), c.allow);
        }
    }
    const auto models = http.request("GET", "/v1/models", {{"Authorization", "Bearer k"}});
    EXPECT_EQ(models.status, 200);
    EXPECT_TRUE(models.body.starts_with(R"({"data":[{"display_name":)")) << models.body;
    // The same target without the key is refused, so the list above was not open to everyone.
    EXPECT_EQ(http.request("GET", "/v1/models").status, 401);
}

// Tries the body limit in three ways, by announced length, by chunks and with Expect, then checks
// that a body of exactly the limit still passes.
TEST_F(GatewayServerTest, OversizedBodiesAreRefusedBeforeTheyAreRead) {
    const std::string refusal = "Failed to buffer the request body: length limit exceeded";
    for (const char* target : {"/v1/messages", "/v1/messages/count_tokens", "/v1/chat/completions"}) {
        SCOPED_TRACE(target);
        TestHttpClient http(port);
        // Only the head is sent: the answer must come without the 3 MiB body.
        http.send_raw(
            std::string("POST ") + target +
            " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 3145728\r\n\r\n");
        const auto reply = http.read_response();
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, refusal);
        EXPECT_EQ(reply.headers.find("Content-Type"), "text/plain; charset=utf-8");
        // The connection has to end, since the announced bytes were not read and could otherwise
        // be taken for a new request.
        EXPECT_TRUE(http.server_closed());
    }
    {
        // Chunked: refused once the limit is passed.
        TestHttpClient http(port);
        http.send_raw("POST /v1/messages HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string piece(1024 * 1024, 'x');
        // The chunk size is hexadecimal: 100000 is 1,048,576 bytes, the length of piece. A chunked
        // body announces no total, so the server has to count as the chunks come in.
        for (int i = 0; i < 3; ++i) http.send_raw("100000\r\n" + piece + "\r\n");
        const auto reply = http.read_response();
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, refusal);
    }
    {
        // With Expect: 100-continue the refusal comes instead of the go-ahead.
        TestHttpClient http(port);
        // 2,097,153 is one byte more than 2 MiB. A 100 sent first would be read here as the status
        // and fail the comparison.
        http.send_raw(
            "POST /v1/messages HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
            "2097153\r\n\r\n");
        EXPECT_EQ(http.read_response().status, 413);
    }
    EXPECT_EQ(handler_calls.load(), 0);

    TestHttpClient http(port);
    // A body of exactly the limit is accepted, so the limit is inclusive. The reply is 9 bytes
    // longer because the handler puts "messages:" in front.
    const auto at_limit = http.request("POST", "/v1/messages", {}, std::string(gateway_body_limit, 'y'));
    EXPECT_EQ(at_limit.status, 200);
    EXPECT_EQ(at_limit.body.size(), gateway_body_limit + 9);
}

TEST_F(GatewayServerTest, ExpectContinueGetsTheGoAhead) {
    TestHttpClient http(port);
    http.send_raw(
        "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    // The body is held back until the 100 has arrived, as a client using Expect does; a server
    // waiting for the body first would leave both sides waiting.
    const auto go_ahead = http.read_head();
    EXPECT_EQ(go_ahead.status, 100);
    http.send_raw("hi");
    const auto reply = http.read_response();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "path=chat/completions;body=hi");
}

TEST_F(GatewayServerTest, MalformedAndOversizedHeads) {
    {
        TestHttpClient http(port);
        http.send_raw("NOT HTTP AT ALL\r\n\r\n");
        EXPECT_EQ(http.read_response().status, 400);
    }
    {
        // Real clients send long headers (cookies, tokens): 120 KiB of fields pass.
        TestHttpClient http(port);
        // Three values of 40 KiB make the 120 KiB, and the one-byte body shows that reading goes
        // on at the right place after so long a head.
        const std::string long_value(40 * 1024, 'k');
        http.send_raw("POST /v1/x HTTP/1.1\r\nHost: x\r\nCookie: " + long_value + "\r\nX-A: " + long_value +
                      "\r\nX-B: " + long_value + "\r\nContent-Length: 1\r\n\r\nb");
        const auto reply = http.read_response();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "path=x;body=b");
    }
    {
        TestHttpClient http(port);
        // The value alone is as long as the whole head may be, so with the request line and the
        // other fields the head is over the limit.
        http.send_raw("GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(gateway_header_limit, 'h') +
                      "\r\n\r\n");
        EXPECT_EQ(http.read_response().status, 431);
    }
}

TEST_F(GatewayServerTest, ATransferCodingOtherThanChunkedLastIsRefusedUnread) {
    // Such a body has no length to read by: taken as empty, its bytes would be served as the next request.
    for (const char* coding : {"gzip", "identity", "chunked, gzip"}) {
        SCOPED_TRACE(coding);
        TestHttpClient http(port);
        // A complete second request follows in the same bytes. Had the first been taken as having
        // no body, the second would be answered; the closed connection shows that it was not.
        http.send_raw(std::string("POST /v1/x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ") + coding +
                      "\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(http.read_response().status, 400);
        EXPECT_TRUE(http.server_closed());
    }
    EXPECT_EQ(handler_calls.load(), 0);
}

TEST_F(GatewayServerTest, FieldsTooLongToHoldEndOnlyTheirOwnConnection) {
    // One character over the limit, so that together with the first case below the limit is tested
    // from both sides.
    const std::string over(gateway_field_limit + 1, 'a');
    const struct {
        const char* what;
        std::string request;
        unsigned status;
    } cases[] = {
        {"a value at the limit",
         "GET /health HTTP/1.1\r\nX-A: " + std::string(gateway_field_limit, 'a') + "\r\n\r\n", 200},
        {"a value over the limit", "GET /health HTTP/1.1\r\nX-A: " + over + "\r\n\r\n", 431},
        {"a name over the limit", "GET /health HTTP/1.1\r\n" + over + ": v\r\n\r\n", 431},
        {"a trailer over the limit",
         "POST /v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nb\r\n0\r\nX-T: " + over + "\r\n\r\n",
         400},
    };
    // The trailer case gets 400 and not 431 because its head was accepted: the overlong field
    // turns up after the one-byte body, while the body is being read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpClient http(port);
        http.send_raw(c.request);
        EXPECT_EQ(http.read_response().status, c.status);
        // A fresh connection must be served right after each refusal.
        EXPECT_EQ(TestHttpClient(port).request("GET", "/health").body, "ok");
    }
    // No exception may leave a connection's own handling and reach the runtime, where it would no
    // longer belong to one client.
    EXPECT_EQ(runtime.escaped_exceptions(), 0u);
}

TEST_F(GatewayServerTest, FailuresAreAnsweredOnTheirOwnConnection) {
    {
        // In a handler whose client stays: 500, and the connection goes on.
        TestHttpClient http(port, 5s);
        // The exception looks like a cancelled wait, but the client is still there, so it must be
        // answered and not treated as gone.
        EXPECT_EQ(http.request("POST", "/v1/aborted", {}, "{}").status, 500);
        EXPECT_EQ(http.request("GET", "/health").body, "ok");
    }
    {
        // Outside the handlers: 400 while nothing was answered, and the connection ends.
        TestHttpClient http(port, 5s);
        // The x-fail field makes the check before the body throw, so the server has not read the
        // body when it answers.
        EXPECT_EQ(http.request("POST", "/v1/x", {{"x-fail", "1"}}, "{}").status, 400);
        EXPECT_TRUE(http.server_closed());
    }
    EXPECT_EQ(TestHttpClient(port).request("GET", "/health").body, "ok");
    EXPECT_EQ(runtime.escaped_exceptions(), 0u);
}

TEST_F(GatewayServerTest, StreamedRepliesAreChunkedAndACutStreamHasNoEnd) {
    TestHttpClient http(port);
    const auto streamed = http.request("POST", "/v1/stream", {}, "{}");
    EXPECT_EQ(streamed.status, 200);
    EXPECT_EQ(streamed.headers.find("Transfer-Encoding"), "chunked");
    EXPECT_EQ(streamed.headers.find("Content-Type"), "text/event-stream");
    // The empty piece among the four neither ended the body nor left a trace.
    EXPECT_EQ(streamed.body, "abc");
    EXPECT_TRUE(streamed.complete);
    EXPECT_EQ(http.request("GET", "/health").body, "ok");  // the connection goes on after a stream

    TestHttpClient cut(port);
    const auto broken = cut.request("POST", "/v1/cut", {}, "{}");
    EXPECT_EQ(broken.status, 200);
    EXPECT_EQ(broken.body, "a");
    // The status had already gone out, so the missing final chunk is the only way left to tell the
    // client that the body is not whole.
    EXPECT_FALSE(broken.complete);
}

TEST_F(GatewayServerTest, AStreamToAnHttp10ClientIsEndedByItsConnectionNotByChunks) {
    // Asking for keep-alive must change nothing: HTTP/1.0 has no chunked coding, so closing the
    // connection is what marks the end of a body of unknown length.
    for (const std::string connection : {"", "Connection: keep-alive\r\n"}) {
        TestHttpClient http(port);
        http.send_raw("POST /v1/stream HTTP/1.0\r\n" + connection + "Content-Length: 2\r\n\r\n{}");
        std::string received;
        // Runs until the server closes; a connection left open would show up here as a read that
        // does not end by itself.
        for (std::string piece = http.read_some(); !piece.empty(); piece = http.read_some())
            received += piece;
        const auto head_end = received.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos) << received;
        EXPECT_EQ(received.substr(0, head_end).find("Transfer-Encoding"), std::string::npos) << received;
        EXPECT_EQ(received.substr(head_end + 4), "abc");
    }
}

TEST_F(GatewayServerTest, AnHttp10ClientAskingToKeepItsConnectionIsToldItIsKept) {
    // An HTTP/1.0 client waits for the connection's end unless the reply says it stays open.
    TestHttpClient http(port);
    // A refusal stands between two good answers, all on one connection, so error replies have to
    // announce keep-alive too.
    for (const char* target : {"/health", "/nope", "/health"}) {
        http.send_raw(std::string("GET ") + target + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        std::string received;
        for (std::string piece = http.read_some(); !piece.empty(); piece = http.read_some()) {
            received += piece;
            // Reading stops at the end of the head. A body left over would come before the next
            // head, which does no harm because the check searches the whole text.
            if (received.find("\r\n\r\n") != std::string::npos) break;
        }
        EXPECT_NE(received.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << target << received;
    }
    TestHttpClient once(port);
    once.send_raw("GET /health HTTP/1.0\r\n\r\n");
    std::string received;
    // Without the request for keep-alive the reply does not mention it and the server closes,
    // which is what ends this loop.
    for (std::string piece = once.read_some(); !piece.empty(); piece = once.read_some()) received += piece;
    EXPECT_EQ(received.find("keep-alive"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\nok")) << received;
}

TEST_F(GatewayServerTest, HeaderFieldsThatCannotBeSentAreLeftOut) {
    TestHttpClient http(port);
    const auto reply = http.request("POST", "/v1/headers", {}, "{}");
    EXPECT_EQ(reply.status, 200);
    // The whole field is left out, not just the part after the line break, so neither half of the
    // value reaches the client.
    EXPECT_FALSE(reply.headers.contains("x-quenlor-served-by"));
    EXPECT_FALSE(reply.headers.contains("X-Evil"));
    EXPECT_FALSE(reply.headers.contains("x-too-long"));
    EXPECT_EQ(reply.headers.find("x-at-limit").value_or("").size(), reply_header_value_limit);
    EXPECT_EQ(reply.headers.find("x-kept"), "yes");
    // Covers the 70,000-character name, which cannot be asked for conveniently by name.
    for (const auto& [name, value] : reply.headers) EXPECT_LT(name.size(), 100u);
    EXPECT_EQ(reply.headers.find("Content-Length"), "4");  // framing is the server's own
    EXPECT_EQ(reply.body, "body");
}

TEST_F(GatewayServerTest, ClientGoneMidStreamAbortsTheUpstreamTransfer) {
    // 256 MiB is far more than the buffers along the way can hold, so the upstream is still
    // sending when the client leaves.
    upstream.on("/relay", UpstreamScript::generated(256 * 1024 * 1024));
    {
        TestHttpClient http(port);
        http.send_raw("POST /v1/relay HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_EQ(http.read_head().status, 200);
        EXPECT_FALSE(http.read_some().empty());
    }  // the client goes away without reading the rest
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return upstream.client_disconnects() == 1; }));
    // Fewer bytes than the script holds: the transfer was stopped and did not simply run out.
    EXPECT_LT(upstream.stream_bytes_sent(), 256U * 1024 * 1024);
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

TEST_F(GatewayServerTest, ClientGoneWhileWaitingForTheUpstreamCancelsTheHandler) {
    // The upstream takes the request and gives no answer, so the handler is still waiting for a
    // head and the server has nothing to write. It must notice the departure without the help of a
    // failed write.
    upstream.on("/hang", UpstreamScript::silent());
    {
        TestHttpClient http(port);
        http.send_raw("POST /v1/hang HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
        // Once the request has reached the upstream the handler is known to be waiting; leaving
        // earlier would test another moment.
        ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == 1; }));
    }
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return upstream.client_disconnects() == 1; }));
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

// Bytes that arrive while a handler waits are the next request, not the client going away: both requests
// are answered, in order, on the same connection.
TEST_F(GatewayServerTest, ARequestSentWhileTheOneBeforeItWaitsIsAnsweredAfterIt) {
    auto slow = UpstreamScript::reply(200, "slow", "text/plain");
    // The delay keeps the first handler waiting long enough for the second request to arrive in
    // the meantime.
    slow.head_delay = 200ms;
    upstream.on("/relay", slow);
    TestHttpClient http(port);
    http.send_raw("POST /v1/relay HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
    // The second request is sent only after the first is known to be at the upstream, so its bytes
    // do arrive during the wait.
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == 1; }));
    http.send_raw("POST /v1/second HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi");
    const auto first = http.read_response();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "slow");
    EXPECT_EQ(http.read_response().body, "path=second;body=hi");
    EXPECT_EQ(http.request("GET", "/health").body, "ok");
}

TEST_F(GatewayServerTest, CancellingTheServerStopsAccepting) {
    EXPECT_EQ(TestHttpClient(port).request("GET", "/health").body, "ok");  // the server is accepting
    // Two layers: the outer is empty if the server did not end, the inner holds what it ended
    // with, and nothing is expected there.
    const auto served = server.stop();
    ASSERT_TRUE(served.has_value()) << "the server did not end";
    EXPECT_EQ(*served, std::nullopt);
    // Nothing serves the port any more: the connection is refused (or, should the port be reused at once,
    // not answered by this server).
    try {
        // Both outcomes pass: a refused connection throws and is caught below, and a connection
        // that succeeds must not bring a 200.
        TestHttpClient late(port, 500ms);
        EXPECT_NE(late.request("GET", "/health").status, 200U);
    } catch (const boost::system::system_error&) {
    }
}

}  // namespace
}  // namespace qn
