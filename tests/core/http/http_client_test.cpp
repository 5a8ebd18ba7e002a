// Tests of the HTTP client against the fake upstream, with curl on the client's own thread and on the
// caller's runtime: the request as sent, refused requests, whole and streamed answers, back-pressure, aborted
// and cancelled transfers, many at once, redirects that keep or drop keys, and proxy variables.
#include "core/http/http_client.hpp"

#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/run_async.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::ScriptStep;
using test::UpstreamScript;

// Where the client runs curl: on a thread of its own, or on a strand of the test's runtime, which is where
// the requests are sent from (as the gateway does).
enum class EngineHome { own_thread, caller_runtime };

// Runs each HttpClientTest case twice, once per EngineHome, against a scripted upstream. A test
// scripts paths, builds a client with make_client, sends from the fixture's runtime, and checks
// the answer together with what the upstream recorded. A response is handed over once its head is
// in; the body is pulled afterwards with read_all or next_chunk. Aborts reach the other side with
// a delay, so those tests poll with wait_until. ScopedEnv isolates the proxy variables, also for
// the ProxySettings test at the end, which needs no client.
class HttpClientTest : public ::testing::TestWithParam<EngineHome> {
protected:
    // Sets empty proxy settings unless the test brought its own, so that proxy variables of the
    // machine can't divert requests from the fake upstream. The executor stays unset for
    // own_thread, which is how the client is told to run curl by itself.
    HttpClient make_client(HttpClientOptions options = {}) {
        if (!options.proxies) options.proxies = ProxySettings{};
        if (GetParam() == EngineHome::caller_runtime) options.executor = runtime.executor();
        auto client = HttpClient::create(std::move(options));
        // ASSERT_* can't be used here, because it leaves the function with a plain return and this
        // one returns a value.
        EXPECT_TRUE(client);
        return std::move(*client);
    }

    // Runs the send on the runtime's executor and waits on the test's thread until the head or an
    // error is there. The body isn't read yet.
    std::expected<HttpResponse, HttpError> send(const HttpClient& client, HttpRequest request) {
        return test::run_async(runtime.executor(), client.send(std::move(request)));
    }

    // Does the same for other awaitables, such as reads of the body.
    template <class T>
    T run(asio::awaitable<T> task) {
        return test::run_async(runtime.executor(), std::move(task));
    }

    // Carries the two headers of a usual model call; tests that need others add to them or build
    // the request by hand.
    static HttpRequest post(std::string url, std::string body = "{}") {
        HttpRequest request;
        request.method = "POST";
        request.url = std::move(url);
        request.body = std::move(body);
        request.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
        return request;
    }

    // Clients and responses are locals of the test bodies, so they are gone before this runtime,
    // on which curl may be running, is destroyed.
    Runtime runtime{2};
    FakeUpstream upstream;
};

TEST_P(HttpClientTest, WholeAnswerWithTheClientsOwnHeaders) {
    UpstreamScript script = UpstreamScript::reply(201, R"({"ok":true})");
    script.headers.add("X-Quota-Left", "7");
    upstream.on("/v1/chat", script);
    auto client = make_client();
    auto response = send(client, post(upstream.url("/v1/chat?q=1"), R"({"model":"m"})"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status(), 201);
    // The upstream sent `X-Quota-Left`; this lookup and the next show that header names match in
    // any case.
    EXPECT_EQ(response->headers().find("x-quota-left"), "7");
    EXPECT_EQ(response->headers().find("CONTENT-TYPE"), "application/json");
    auto body = run(response->read_all());
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, R"({"ok":true})");

    const auto requests = upstream.requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/chat?q=1");
    EXPECT_EQ(seen.body, R"({"model":"m"})");
    // These checks pin what goes out besides the caller's headers. `Expect` matters because curl
    // may add it to larger bodies and then hold the body back until the server gives a go-ahead.
    EXPECT_FALSE(seen.headers.contains("User-Agent"));
    EXPECT_EQ(seen.headers.find("Authorization"), "Bearer k");
    EXPECT_EQ(seen.headers.find("Content-Type"), "application/json");
    EXPECT_EQ(seen.headers.find("Accept"), "*/*");
    EXPECT_FALSE(seen.headers.contains("Accept-Encoding"));
    EXPECT_FALSE(seen.headers.contains("Expect"));
}

TEST_P(HttpClientTest, StatusLinePhraseAsTheServerWroteIt) {
    // With nullopt the fake upstream writes the usual phrase for 401. The empty string sends none,
    // and the client must not fill one in. Blanks are trimmed at the ends only, so the two spaces
    // inside the last phrase stay.
    const struct {
        std::optional<std::string> sent;
        std::string_view seen;
    } cases[] = {
        {std::nullopt, "Unauthorized"},
        {"Key Rejected", "Key Rejected"},
        {"", ""},
        {"  Key  Rejected \t", "Key  Rejected"},
    };
    auto client = make_client();
    for (const auto& c : cases) {
        auto script = UpstreamScript::reply(401, "{}");
        script.reason = c.sent;
        upstream.on("/x", script);
        auto response = send(client, HttpRequest{"GET", upstream.url("/x"), {}, "", {}});
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->reason(), c.seen);
        response->abort();
        EXPECT_EQ(response->reason(), c.seen) << "kept when the exchange is dropped";
    }
}

TEST_P(HttpClientTest, NamedUserAgentGoesWithEveryRequest) {
    upstream.on("/x", UpstreamScript::reply(200, "ok"));
    HttpClientOptions options;
    options.user_agent = "Agent/1";
    auto client = make_client(options);
    // Two sends show that the name belongs to the client and isn't used up by the first request.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(send(client, HttpRequest{"GET", upstream.url("/x"), {}, "", {}}));
    // An empty list would pass this loop unnoticed; the assertions above make sure that both
    // requests were answered.
    for (const auto& seen : upstream.requests()) EXPECT_EQ(seen.headers.find("User-Agent"), "Agent/1");
}

TEST_P(HttpClientTest, BodyWithoutContentTypeGoesWithoutOne) {
    upstream.on("/x", UpstreamScript::reply(200, "ok"));
    auto client = make_client();
    HttpRequest request;
    request.method = "POST";
    request.url = upstream.url("/x");
    // Curl labels a POST body as form data when no content type is given, so the client has to
    // suppress that header itself.
    request.body = "a=b";
    ASSERT_TRUE(send(client, request));
    EXPECT_FALSE(upstream.requests().at(0).headers.contains("Content-Type"));
}

TEST_P(HttpClientTest, RefusedRequestsNeverLeave) {
    auto client = make_client();
    // A CR LF would turn one value into two header lines, and a NUL would end the value early in a
    // C string; that row passes the length 2 so that the NUL is kept. The last three rows are
    // refused for their address: a scheme other than HTTP, or no URL at all.
    const struct {
        const char* name;
        HttpRequest request;
    } cases[] = {
        {"CR LF in a value",
         {"POST", upstream.url("/x"), {{"Authorization", "Bearer k\r\nX-Evil: 1"}}, "", {}}},
        {"NUL in a value", {"POST", upstream.url("/x"), {{"x-api-key", std::string("k\0", 2)}}, "", {}}},
        {"non-ASCII value", {"POST", upstream.url("/x"), {{"x-api-key", "k\xC3\xA9"}}, "", {}}},
        {"bad name", {"POST", upstream.url("/x"), {{"Bad Name", "v"}}, "", {}}},
        {"ftp URL", {"GET", "ftp://127.0.0.1/x", {}, "", {}}},
        {"file URL", {"GET", "file:///etc/passwd", {}, "", {}}},
        {"no URL", {"GET", "not a url", {}, "", {}}},
    };
    for (const auto& c : cases) {
        auto response = send(client, c.request);
        EXPECT_FALSE(response) << c.name;
        // The check above doesn't stop the test, and error() must not be called on a result that
        // holds a response.
        if (!response) {
            EXPECT_FALSE(response.error().text.empty());
        }
    }
    // An error alone could also come from a request that was sent and then failed; the zero count
    // shows that none reached the upstream.
    EXPECT_EQ(upstream.request_count(), 0U);
}

TEST_P(HttpClientTest, TransportFailuresAreErrors) {
    auto client = make_client();
    // A port nobody listens on.
    auto refused = send(client, post("http://127.0.0.1:1/x"));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().text.empty());

    upstream.on("/silent", UpstreamScript::silent());
    HttpRequest limited = post(upstream.url("/silent"));
    // The upstream takes the request but sends no head, so this limit is what ends the wait.
    limited.total_timeout = 200ms;
    EXPECT_FALSE(send(client, limited));
}

TEST_P(HttpClientTest, StreamDeliversChunksThenEnd) {
    // Each step is a delay and the bytes sent after it; the 50 ms gap makes the reader wait in the
    // middle of the body.
    upstream.on("/s", UpstreamScript::stream(
                          {{0ms, "data: 1\n\n"}, {50ms, "data: 2\n\n"}, {0ms, "data: [DONE]\n\n"}}));
    auto client = make_client();
    auto response = send(client, post(upstream.url("/s")));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headers().find("content-type"), "text/event-stream");
    // Only the joined text is compared, because the network may merge or split what the upstream
    // wrote.
    std::string all;
    for (;;) {
        auto chunk = run(response->next_chunk());
        ASSERT_TRUE(chunk) << chunk.error().text;
        // An empty optional marks the regular end of the body; a failure would be an unexpected
        // value, caught one line above.
        if (!*chunk) break;
        all += **chunk;
    }
    EXPECT_EQ(all, "data: 1\n\ndata: 2\n\ndata: [DONE]\n\n");
    // Reading past the end reports the end again, instead of an error or a wait that never
    // finishes.
    auto after_end = run(response->next_chunk());
    ASSERT_TRUE(after_end);
    EXPECT_FALSE(*after_end);
}

TEST_P(HttpClientTest, StreamCutByUpstreamEndsWithAnError) {
    UpstreamScript script = UpstreamScript::stream({{0ms, "data: 1\n\n"}});
    // The upstream drops the connection after its last chunk without ending the body properly.
    script.cut_after_chunks = true;
    upstream.on("/cut", script);
    auto client = make_client();
    auto response = send(client, post(upstream.url("/cut")));
    ASSERT_TRUE(response);
    auto first = run(response->next_chunk());
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "data: 1\n\n");
    // This must be an error and not the empty optional of a regular end, or a truncated answer
    // would pass for a whole one.
    auto broken = run(response->next_chunk());
    EXPECT_FALSE(broken);
}

TEST_P(HttpClientTest, ReadAllStopsAtTheCap) {
    upstream.on("/big", UpstreamScript::reply(200, std::string(1000, 'x')));
    auto client = make_client();
    auto response = send(client, post(upstream.url("/big")));
    ASSERT_TRUE(response);
    // A body of 1000 bytes against a cap of 100 fails as a whole; the first 100 bytes aren't
    // returned as if they were the answer.
    EXPECT_FALSE(run(response->read_all(100)));
}

// A request without Accept-Encoding accepts any coding, so a server may compress unasked; the body handed on
// is the decoded one, also when the compressed stream arrives in pieces, and still nothing is asked for.
TEST_P(HttpClientTest, CompressedAnswersArriveDecoded) {
    using namespace std::string_view_literals;
    constexpr auto json = R"({"ok":true})"sv;
    // The `sv` suffix takes the length from the literal. These bytes contain NULs, at which a
    // plain C string would end.
    constexpr auto gzip_json =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\xcf\x56\xb2\x2a\x29\x2a\x4d\xad\x05\x00"
        "\x90\x5f\xd4\xa7\x0b\x00\x00\x00"sv;
    constexpr auto deflate_json =
        "\x78\x9c\xab\x56\xca\xcf\x56\xb2\x2a\x29\x2a\x4d\xad\x05\x00\x16\xe3\x04\x11"sv;
    constexpr auto br_json = "\x0f\x05\x80\x7b\x22\x6f\x6b\x22\x3a\x74\x72\x75\x65\x7d\x03"sv;
    // "data: {"n":1}\n\ndata: [DONE]\n\n", gzip-compressed.
    constexpr auto gzip_events =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x49\x2c\x49\xb4\x52\xa8\x56\xca\x53\xb2\x32\xac"
        "\xe5\xe2\x4a\x01\x73\xa3\x5d\xfc\xfd\x5c\x63\xb9\xb8\x00\x9f\x38\x4a\x78\x1d\x00\x00\x00"sv;
    // Takes the script by value and returns it with the header added, so a script can be wrapped
    // inside the table.
    const auto compressed = [](std::string_view coding, UpstreamScript script) {
        script.headers.add("Content-Encoding", std::string(coding));
        return script;
    };
    // The gzip stream is cut after 10 and after 30 bytes, so decoding has to carry its state from
    // piece to piece. The `br` row uses status 429 to show that error answers are decoded as well.
    const struct {
        std::string_view name;
        UpstreamScript script;
        std::string_view decoded;
    } cases[] = {
        {"gzip", compressed("gzip", UpstreamScript::reply(200, std::string(gzip_json))), json},
        {"deflate", compressed("deflate", UpstreamScript::reply(200, std::string(deflate_json))), json},
        {"br", compressed("br", UpstreamScript::reply(429, std::string(br_json))), json},
        {"gzip stream",
         compressed("gzip", UpstreamScript::stream({{0ms, std::string(gzip_events.substr(0, 10))},
                                                    {20ms, std::string(gzip_events.substr(10, 20))},
                                                    {20ms, std::string(gzip_events.substr(30))}})),
         "data: {\"n\":1}\n\ndata: [DONE]\n\n"},
        // A coding curl cannot undo (here the charset some servers put there by mistake): as it came.
        {"UTF-8", compressed("UTF-8", UpstreamScript::reply(200, std::string(json))), json},
        {"UTF-8 stream", compressed("UTF-8", UpstreamScript::stream({{0ms, "data: 1\n\n"}})), "data: 1\n\n"},
    };
    auto client = make_client();
    for (const auto& c : cases) {
        // Scripts the same path again for each row, so the newest script has to replace the one
        // before it.
        upstream.on("/z", c.script);
        auto response = send(client, post(upstream.url("/z")));
        ASSERT_TRUE(response) << c.name << ": " << response.error().text;
        auto body = run(response->read_all());
        ASSERT_TRUE(body) << c.name << ": " << body.error().text;
        EXPECT_EQ(*body, c.decoded) << c.name;
    }
    for (const auto& seen : upstream.requests()) EXPECT_FALSE(seen.headers.contains("Accept-Encoding"));
}

TEST_P(HttpClientTest, SlowReaderKeepsTheUpstreamPaused) {
    // 64 MiB, far more than the queue and the socket buffers hold, so an upstream that was never
    // paused would pass the limit of a quarter, 16 MiB, checked below.
    constexpr std::size_t total = 64 * 1024 * 1024;
    upstream.on("/big", UpstreamScript::generated(total));
    auto client = make_client();
    auto response = send(client, post(upstream.url("/big")));
    ASSERT_TRUE(response);

    // Nobody reads: the upstream must stall once the small queue and the socket buffers are full.
    std::size_t last = 0;
    // Settled means that two samples about 200 ms apart are equal. The test for `now > 0` keeps
    // the time before the first byte from being taken for a stall.
    FakeUpstream::wait_until([&] {
        const std::size_t now = upstream.stream_bytes_sent();
        const bool settled = now == last && now > 0;
        last = now;
        std::this_thread::sleep_for(200ms);
        return settled;
    });
    EXPECT_LT(upstream.stream_bytes_sent(), total / 4)
        << "the client kept reading while nobody took the body";

    // Once reading starts, the paused transfer has to resume and deliver the full body, with
    // nothing lost or repeated at the pause.
    std::size_t received = 0;
    bool pattern_ok = true;
    for (;;) {
        auto chunk = run(response->next_chunk());
        ASSERT_TRUE(chunk) << chunk.error().text;
        if (!*chunk) break;
        // Samples every 4093rd byte to keep the check cheap. The number is odd, so the samples
        // drift through the positions of power-of-two blocks. A mismatch ends the sampling but not
        // the reading, so the total is still counted.
        for (std::size_t i = 0; i < (*chunk)->size() && pattern_ok; i += 4093) {
            pattern_ok = (**chunk)[i] == test::generated_byte(received + i);
        }
        received += (*chunk)->size();
    }
    EXPECT_TRUE(pattern_ok);
    EXPECT_EQ(received, total);
}

TEST_P(HttpClientTest, DroppedResponseAbortsTheTransfer) {
    // The body is large enough that the transfer is still running when the response is dropped; a
    // small one might end by itself and prove nothing.
    upstream.on("/big", UpstreamScript::generated(256 * 1024 * 1024));
    auto client = make_client();
    {
        // The response lives only inside this block, and its destructor is what has to abort the
        // transfer.
        auto response = send(client, post(upstream.url("/big")));
        ASSERT_TRUE(response);
        auto chunk = run(response->next_chunk());
        ASSERT_TRUE(chunk && *chunk);
    }
    // Both ends are checked: the upstream sees its connection closed, and the client no longer
    // counts the transfer.
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return upstream.client_disconnects() == 1; }));
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

TEST_P(HttpClientTest, CancelledWaitForTheHeadAbortsTheTransfer) {
    upstream.on("/silent", UpstreamScript::silent());
    auto client = make_client();
    auto strand = asio::make_strand(runtime.executor());  // a cancellation slot is not thread-safe
    asio::cancellation_signal cancel;
    // The signal's slot is bound to the completion token, which is how a cancellation reaches the
    // send in progress.
    auto pending = asio::co_spawn(strand, client.send(post(upstream.url("/silent"))),
                                  asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Waits until the request has arrived, so that the cancellation hits the wait for the head and
    // not the connecting.
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return upstream.request_count() == 1; }));
    // Posted to the strand the coroutine runs on, so the signal isn't emitted from the test's
    // thread while the coroutine uses the slot.
    asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    // A cancelled send ends in an exception, unlike transport failures, which come back as an
    // HttpError.
    EXPECT_THROW(pending.get(), boost::system::system_error);
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return upstream.client_disconnects() == 1; }));
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

// Curl closes the sockets of cancelled exchanges while their waits are pending; the descriptor numbers come
// back for the next connections, which must be watched afresh (a watch left on a closed number, or a socket
// closed twice, leaves the next exchange unanswered or cut).
TEST_P(HttpClientTest, ExchangesAfterTransfersCancelledOnTheirSocketsAreServed) {
    upstream.on("/silent", UpstreamScript::silent());
    upstream.on("/x", UpstreamScript::reply(200, "served"));
    auto client = make_client();
    constexpr std::size_t waiting = 4;
    for (std::size_t round = 1; round <= 3; ++round) {
        auto strand = asio::make_strand(runtime.executor());
        // Created at full size, because each slot refers to its signal and the signals must not
        // move once slots are bound.
        std::vector<asio::cancellation_signal> cancels(waiting);
        std::vector<std::future<std::expected<HttpResponse, HttpError>>> pending;
        for (auto& cancel : cancels) {
            pending.push_back(asio::co_spawn(strand, client.send(post(upstream.url("/silent"))),
                                             asio::bind_cancellation_slot(cancel.slot(), asio::use_future)));
        }
        // In round 2 this is 1 * (4 + 1) = 5, so the wait below ends at 9 recorded requests.
        const std::size_t sent_before = (round - 1) * (waiting + 1);  // each round also sends one to /x
        ASSERT_TRUE(
            FakeUpstream::wait_until([&] { return upstream.request_count() == sent_before + waiting; }));
        asio::post(strand, [&] {
            for (auto& cancel : cancels) cancel.emit(asio::cancellation_type::terminal);
        });
        // Waits for each send to finish with its cancellation before the sockets are looked at.
        for (auto& future : pending) EXPECT_THROW(future.get(), boost::system::system_error);
        // The count runs on over the rounds: 4, 8, then 12. Waiting for it makes sure that the old
        // connections are closed before the next one opens and can take over a descriptor number.
        ASSERT_TRUE(
            FakeUpstream::wait_until([&] { return upstream.client_disconnects() == round * waiting; }));

        auto response = send(client, post(upstream.url("/x")));
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(*run(response->read_all()), "served");
    }
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

// Many exchanges at once on one engine, each paused and resumed many times by a reader that takes one chunk
// at a time: every body arrives whole and in order.
TEST_P(HttpClientTest, ManyConcurrentPausedExchangesEachArriveWhole) {
    constexpr std::size_t exchanges = 24;
    constexpr std::size_t total = 512 * 1024;
    upstream.on("/big", UpstreamScript::generated(total, 16 * 1024));
    HttpClientOptions options;
    // With room for a single chunk, a transfer has to pause as soon as its reader falls behind,
    // which forces many pauses and resumes.
    options.queued_chunks = 1;
    auto client = make_client(options);
    // Failures are returned as text because ASSERT_* uses a plain return, which a coroutine can't
    // contain. The captures are references read through this lambda object, so it has to outlive
    // the coroutines; the futures are collected below while it is still in scope.
    auto read_one = [&]() -> asio::awaitable<std::expected<std::size_t, std::string>> {
        auto response = co_await client.send(post(upstream.url("/big")));
        if (!response) co_return std::unexpected(response.error().text);
        std::size_t received = 0;
        for (;;) {
            auto chunk = co_await response->next_chunk();
            if (!chunk) co_return std::unexpected(chunk.error().text);
            if (!*chunk) co_return received;
            // The expected byte depends on the offset in the whole body, so a chunk that is lost,
            // repeated or taken from another place shows up as a wrong byte.
            for (std::size_t i = 0; i < (*chunk)->size(); i += 1021) {
                if ((**chunk)[i] != test::generated_byte(received + i))
                    co_return std::unexpected("wrong byte");
            }
            received += (*chunk)->size();
        }
    };
    std::vector<std::future<std::expected<std::size_t, std::string>>> readers;
    for (std::size_t i = 0; i < exchanges; ++i) {
        // Each reader gets a strand of its own, so they can run side by side while they share one
        // client.
        readers.push_back(
            asio::co_spawn(asio::make_strand(runtime.executor()), read_one(), asio::use_future));
    }
    for (auto& reader : readers) {
        const auto received = reader.get();
        ASSERT_TRUE(received) << received.error();
        EXPECT_EQ(*received, total);
    }
    EXPECT_EQ(upstream.request_count(), exchanges);
    EXPECT_TRUE(FakeUpstream::wait_until([&] { return client.active_transfers() == 0; }));
}

TEST_P(HttpClientTest, RedirectsKeepKeysOnlyWithinTheOrigin) {
    // A second server has a port of its own, which makes it another origin.
    FakeUpstream other;
    other.on("/target", UpstreamScript::reply(200, "moved"));
    // 307 and 308 both require the method and the body to be sent again unchanged, which the
    // checks on the POST body rely on.
    upstream.on("/same", UpstreamScript::redirect(307, "/target"));
    upstream.on("/target", UpstreamScript::reply(200, "here"));
    upstream.on("/away", UpstreamScript::redirect(308, other.url("/target")));
    auto client = make_client();

    HttpRequest same = post(upstream.url("/same"), "{\"a\":1}");
    same.headers.add("x-api-key", "k");
    auto here = send(client, same);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->status(), 200);
    EXPECT_EQ(*run(here->read_all()), "here");
    // The last recorded request is the one after the redirect; the first one went to `/same`.
    const auto kept = upstream.requests().back();
    EXPECT_EQ(kept.path, "/target");
    EXPECT_EQ(kept.method, "POST");
    EXPECT_EQ(kept.body, "{\"a\":1}");
    EXPECT_EQ(kept.headers.find("Authorization"), "Bearer k");
    EXPECT_EQ(kept.headers.find("x-api-key"), "k");

    HttpRequest away = post(upstream.url("/away"), "{\"a\":1}");
    away.headers.add("x-api-key", "k");
    away.headers.add("anthropic-version", "2023-06-01");
    auto moved = send(client, away);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*run(moved->read_all()), "moved");
    // at() throws if the redirect never reached the other server, so the checks for absent headers
    // can't pass on nothing.
    const auto stripped = other.requests().at(0);
    EXPECT_EQ(stripped.body, "{\"a\":1}");
    EXPECT_FALSE(stripped.headers.contains("Authorization"));
    EXPECT_FALSE(stripped.headers.contains("x-api-key"));
    // Only the headers that carry the key are dropped; an ordinary one follows the redirect to the
    // other origin.
    EXPECT_EQ(stripped.headers.find("anthropic-version"), "2023-06-01");
}

TEST_P(HttpClientTest, RedirectLimitsAndRefusals) {
    // Redirects to itself, so only the client's limit can end the exchange.
    upstream.on("/loop", UpstreamScript::redirect(302, "/loop"));
    upstream.on("/ftp", UpstreamScript::redirect(302, "ftp://127.0.0.1/x"));
    upstream.on("/see-other", UpstreamScript::redirect(303, "/done"));
    upstream.on("/done", UpstreamScript::reply(200, "done"));
    auto client = make_client();

    auto loop = send(client, post(upstream.url("/loop")));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().text, "too many redirects");
    EXPECT_EQ(upstream.request_count(), 11U);  // the first request and 10 redirects

    // The scheme check has to hold for redirect targets too, not just for the address the caller
    // gave.
    EXPECT_FALSE(send(client, post(upstream.url("/ftp"))));

    // Unlike 307, a 303 asks for the result to be fetched with GET, so the POST body must be left
    // behind.
    auto see_other = send(client, post(upstream.url("/see-other")));
    ASSERT_TRUE(see_other);
    EXPECT_EQ(upstream.requests().back().method, "GET");
    EXPECT_EQ(upstream.requests().back().body, "");

    HttpClientOptions no_follow;
    // Zero means that redirects aren't followed: the 302 comes back as the answer, not as the
    // error for too many redirects.
    no_follow.max_redirects = 0;
    auto plain = make_client(no_follow);
    auto answer = send(plain, post(upstream.url("/loop")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), 302);
    EXPECT_EQ(answer->headers().find("location"), "/loop");
}

// Proxy variables, set only inside this process.
class ScopedEnv {
public:
    // Clears all eight names before setting the given ones, so values from outside can't mix with
    // those under test.
    explicit ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            // The old value is copied into a string, because the pointer from getenv may not
            // survive later changes to the environment.
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
            unsetenv(name);
            cleared_.push_back(name);
        }
        for (const auto& [name, value] : values) setenv(name, value, 1);
    }
    // Clears first and restores second; otherwise a variable that the test had set but that was
    // unset before would stay behind.
    ~ScopedEnv() {
        for (const char* name : cleared_) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Keeps bare pointers, which is enough because the names are string literals.
    std::vector<const char*> cleared_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(HttpClientTest, UpperCaseHttpProxyIsUsed) {
    FakeUpstream proxy;
    proxy.on("/x", UpstreamScript::reply(200, "via proxy"));
    const std::string proxy_url = proxy.base_url();
    // Curl by itself ignores the upper-case HTTP_PROXY, so the value has to reach it through the
    // client's own settings.
    ScopedEnv env({{"HTTP_PROXY", proxy_url.c_str()}});
    HttpClientOptions options;
    options.proxies = ProxySettings::from_environment();
    EXPECT_EQ(options.proxies->http_proxy, proxy_url);
    auto client = make_client(options);
    // The `.invalid` domain is reserved and doesn't resolve, so an answer can come only through
    // the proxy.
    auto response = send(client, post("http://upstream.invalid:8080/x"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(*run(response->read_all()), "via proxy");
    // A proxy is sent the full address as the target, where a server contacted directly gets just
    // the path.
    EXPECT_EQ(proxy.requests().at(0).target, "http://upstream.invalid:8080/x");
}

TEST_P(HttpClientTest, NoProxyHostsGoDirect) {
    FakeUpstream proxy;
    upstream.on("/x", UpstreamScript::reply(200, "direct"));
    const std::string proxy_url = proxy.base_url();
    // ALL_PROXY would cover this request too; the fake upstream's host in NO_PROXY is what keeps
    // it direct.
    ScopedEnv env({{"ALL_PROXY", proxy_url.c_str()}, {"NO_PROXY", "localhost,127.0.0.1"}});
    HttpClientOptions options;
    options.proxies = ProxySettings::from_environment();
    auto client = make_client(options);
    auto response = send(client, post(upstream.url("/x")));
    ASSERT_TRUE(response);
    EXPECT_EQ(*run(response->read_all()), "direct");
    // The matching body alone would not rule out a detour, so both servers' counts are checked.
    EXPECT_EQ(proxy.request_count(), 0U);
    EXPECT_EQ(upstream.request_count(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Engines, HttpClientTest,
                         ::testing::Values(EngineHome::own_thread, EngineHome::caller_runtime),
                         [](const ::testing::TestParamInfo<EngineHome>& info) {
                             // Names the two runs in the test output, where they would otherwise
                             // appear as 0 and 1.
                             return info.param == EngineHome::own_thread ? "OwnThread" : "CallerRuntime";
                         });

TEST(ProxySettings, LowerCaseWinsAndEmptyCountsAsUnset) {
    // `https_proxy` is set but empty, so the upper-case value is taken in its place. `all_proxy`
    // must not win for either scheme, since both have a setting of their own.
    ScopedEnv env({{"http_proxy", "http://lower:1"},
                   {"HTTP_PROXY", "http://upper:1"},
                   {"https_proxy", ""},
                   {"HTTPS_PROXY", "http://secure:1"},
                   {"all_proxy", "socks5://all:1"},
                   {"NO_PROXY", "*.internal"}});
    const auto settings = ProxySettings::from_environment();
    EXPECT_EQ(settings.proxy_for_scheme("http"), "http://lower:1");
    EXPECT_EQ(settings.proxy_for_scheme("https"), "http://secure:1");
    EXPECT_EQ(settings.no_proxy, "*.internal");
    // Clears the outer values as well, so ALL_PROXY is the only one left. The objects are
    // destroyed in reverse order, which puts back the outer values first and the process's own
    // last.
    ScopedEnv only_all({{"ALL_PROXY", "http://all:1"}});
    EXPECT_EQ(ProxySettings::from_environment().proxy_for_scheme("https"), "http://all:1");
}

}  // namespace
}  // namespace qn
