// Tests of the sign-in callback listener: 404 for other requests until the callback comes, idle connections,
// the deadline, the fresh callback path, and reading a request's target and query.
#include "desktop/online/callback_listener.hpp"

#include <future>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/runtime.hpp"
#include "tests/desktop/online/loopback_peer.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using Pairs = QueryPairs;

// Runs the callback wait on the fixture's runtime and talks to it over real loopback sockets from
// the test's own thread. A test calls start, which binds a fresh port, launches the wait as a
// coroutine and returns its outcome as a future; requests are sent next and the future is read
// last. The port is 0 until start has run, so nothing can connect before that. The last two tests
// open no socket and check the callback path and the request reader directly.
constexpr std::string_view not_found =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Has to equal the served page byte for byte, as the first test compares the whole answer. Its
// size() counts UTF-8 bytes and not characters, which is what Content-Length needs.
constexpr std::string_view page =
    "<!doctype html><meta charset=utf-8><title>RariruzAdidav</title><body style=\"font-family:sans-serif;"
    "text-align:center;padding-top:20vh\"><h2>授权完成，可以关闭此页面，回到Rariruzadidav。</h2>"
    "<p>Authorized. You can close this tab.</p>";

class CallbackListenerTest : public ::testing::Test {
protected:
    // Starts a wait on a fresh listener and returns its outcome's future.
    std::future<std::expected<QueryPairs, std::string>> start(
        std::chrono::steady_clock::duration limit = 10s) {
        auto listener = bind_loopback_listener(runtime.executor());
        EXPECT_TRUE(listener);
        // Read here because the next statement but one moves the listener into the coroutine.
        port = listener->local_endpoint().port();
        EXPECT_EQ(listener->local_endpoint().address(), asio::ip::address_v4::loopback());
        return asio::co_spawn(runtime.executor(), wait_for_callback(std::move(*listener), path, limit),
                              asio::use_future);
    }

    // A connection that a browser opened ahead of need and never uses.
    asio::ip::tcp::socket open_idle_connection() {
        asio::ip::tcp::socket socket(peer_context);
        socket.connect({asio::ip::address_v4::loopback(), port});
        return socket;
    }

    // Whether the listener's side closed the connection without answering on it.
    static bool closed_without_answer(asio::ip::tcp::socket& socket) {
        std::string answer;
        boost::system::error_code error;
        // With no size to stop at, the read blocks until the other side closes or resets the
        // connection.
        asio::read(socket, asio::dynamic_buffer(answer), error);
        // A reset counts as closed too, since a connection still waiting to be accepted when the
        // listener goes away may be reset instead of ended.
        return answer.empty() && (error == asio::error::eof || error == asio::error::connection_reset);
    }

    Runtime runtime{2};
    // Sockets made from this context use blocking calls only, so nobody runs it, but it must
    // outlive them; as a fixture member it does.
    asio::io_context peer_context;
    std::string path = callback_path();
    std::uint16_t port = 0;
};

TEST_F(CallbackListenerTest, OtherRequestsGet404UntilTheCallbackArrives) {
    auto outcome = start();
    struct Probe {
        std::string bytes;
        bool finish;
    };
    // Probes with finish unset keep their sending side open, so a listener that waited for the
    // rest of "GET /callb" would leave both ends waiting. The path is matched exactly, including
    // its case and a trailing slash.
    const Probe probes[] = {
        {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false},
        {"GET " + path + "/?code=x HTTP/1.1\r\n\r\n", false},  // an extra "/"
        {"GET /CALLBACK/" + std::string(callback_nonce(path)) + " HTTP/1.1\r\n\r\n", false},
        {"", true},             // a connection closed without a word
        {"GET /callb", false},  // only the start of a request in the one read
        {"GET", false},
    };
    for (const auto& probe : probes) {
        EXPECT_EQ(test::loopback_exchange(port, probe.bytes, probe.finish), not_found) << probe.bytes;
        // A zero wait only polls the future: the 404 just sent must not have ended the wait.
        EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
    }
    // The fragment is cut off before the query is split, so state comes out as "1" and not
    // "1#frag".
    const std::string answer =
        test::loopback_exchange(port, "GET " + path + "?code=abc&state=1#frag HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page));
    // Blocks until the wait has ended, which is why the check for a closed port comes after it.
    const auto pairs = outcome.get();
    ASSERT_TRUE(pairs) << pairs.error();
    EXPECT_EQ(*pairs, (Pairs{{"code", "abc"}, {"state", "1"}}));
    EXPECT_FALSE(test::loopback_port_open(port)) << "the listener is closed when the wait ends";
}

// The three silent connections are opened before any request, so a listener that served one
// connection at a time would be stuck on the first until the 5 s limit.
TEST_F(CallbackListenerTest, IdleConnectionsDoNotHoldUpTheCallback) {
    auto outcome = start(5s);
    std::vector<asio::ip::tcp::socket> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(open_idle_connection());
    EXPECT_EQ(test::loopback_exchange(port, "GET /favicon.ico HTTP/1.1\r\n\r\n"), not_found);
    const std::string answer = test::loopback_exchange(port, "GET " + path + "?code=abc HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    const auto pairs = outcome.get();
    ASSERT_TRUE(pairs) << pairs.error();
    EXPECT_EQ(*pairs, (Pairs{{"code", "abc"}}));
    for (auto& connection : idle)
        EXPECT_TRUE(closed_without_answer(connection)) << "closed when the wait ends";
}

// The idle connection is open when the deadline passes, so the time-out has to close it as well as
// the port.
TEST_F(CallbackListenerTest, DeadlineEndsTheWaitAndClosesThePort) {
    auto outcome = start(200ms);
    auto idle = open_idle_connection();
    const auto pairs = outcome.get();
    ASSERT_FALSE(pairs);
    EXPECT_EQ(pairs.error(), "等待授权超时");
    EXPECT_FALSE(test::loopback_port_open(port));
    EXPECT_TRUE(closed_without_answer(idle));
}

TEST_F(CallbackListenerTest, UnboundedLimitStillAnswers) {
    // Adding duration::max() to the current time would overflow the clock's count, so this limit
    // can't be handled as an ordinary deadline.
    auto outcome = start(std::chrono::steady_clock::duration::max());
    test::loopback_exchange(port, "GET " + path + " HTTP/1.1\r\n\r\n");
    const auto pairs = outcome.get();
    ASSERT_TRUE(pairs) << pairs.error();
    // A callback without any query is still a success, with an empty list of pairs.
    EXPECT_TRUE(pairs->empty());
}

TEST(CallbackPath, IsTwentyFourFreshBase64UrlCharacters) {
    const std::string first = callback_path();
    const std::string second = callback_path();
    EXPECT_NE(first, second);
    // Ten characters of "/callback/" and 24 of nonce make 34, so the nonce starts at index 10.
    ASSERT_EQ(first.size(), 34u);
    EXPECT_TRUE(first.starts_with("/callback/"));
    EXPECT_EQ(callback_nonce(first), first.substr(10));
    EXPECT_EQ(callback_nonce(first).find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string_view::npos);
}

TEST(CallbackRequest, TargetAndQueryReading) {
    struct Case {
        std::string bytes;
        std::string route;
        Pairs query;
    };
    // A plus sign turns into a space while %2B stays a plus, "&&" adds no pair, and a name without
    // "=" gets an empty value. Repeated names keep their order, and the cut-off escape "%4" stays
    // as written. Bytes that are not UTF-8, such as %FF, become U+FFFD. Without a target on the
    // first line the route is "/".
    const Case cases[] = {
        {"GET /cb?a=1&&b HTTP/1.1\r\n", "/cb", {{"a", "1"}, {"b", ""}}},
        {"GET /cb?x=a+b&y=%2B%41&z=%e4%B8%ad HTTP/1.1\n", "/cb", {{"x", "a b"}, {"y", "+A"}, {"z", "中"}}},
        {"GET /cb?t=%FF&=v&k=%4 HTTP/1.1", "/cb", {{"t", "\xEF\xBF\xBD"}, {"", "v"}, {"k", "%4"}}},
        {"GET /cb?token=1&token=2#x=y HTTP/1.1", "/cb", {{"token", "1"}, {"token", "2"}}},
        {"GET   /cb?q=1\r\n", "/cb", {{"q", "1"}}},
        {"GET /cb HTTP/1.1\r\n", "/cb", {}},
        {"GET /c\xFF HTTP/1.1\r\n", "/c\xEF\xBF\xBD", {}},
        {"", "/", {}},
        {"GET\r\n/cb HTTP/1.1", "/", {}},
    };
    for (const auto& c : cases) {
        const auto request = read_callback_request(c.bytes);
        EXPECT_EQ(request.route, c.route) << c.bytes;
        EXPECT_EQ(request.query, c.query) << c.bytes;
    }
}

}  // namespace
}  // namespace qn
