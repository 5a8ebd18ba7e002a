// The wait runs on one strand: an accept loop, one coroutine per connection, and a deadline that ends it all.
#include "desktop/online/callback_listener.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/net/loopback_listener.hpp"
#include "core/text/utf8_lossy.hpp"
#include "desktop/io_error_text.hpp"
#include "desktop/online/base64url.hpp"
#include "desktop/platform/secure_random.hpp"

namespace qn {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t request_buffer_bytes = 8192;
constexpr std::string_view callback_prefix = "/callback/";

constexpr std::string_view not_found_reply =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

constexpr std::string_view success_page =
    "<!doctype html><meta charset=utf-8><title>RariruzAdidav</title><body style=\""
    "font-family:sans-serif;text-align:center;padding-top:20vh\"><h2>"
    "授权完成，可以关闭此页面，回到Rariruzadidav。</h2><p>Authorized. You can close this tab.</p>";

std::string success_header() {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(success_page.size()) + "\r\nConnection: close\r\n\r\n";
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The second word of the request line, or "/".
std::string_view request_target(std::string_view text) {
    auto line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int word = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) break;
        std::size_t end = at;
        while (end < line.size() && !is_blank(line[end])) ++end;
        if (++word == 2) return line.substr(at, end - at);
        at = end;
    }
    return "/";
}

struct WaitOutcome {
    std::optional<QueryPairs> pairs;
    std::string error;
};

// One wait: the listener, the connections being served side by side and the outcome. Its coroutines share
// it and run on one strand.
struct CallbackWait {
    CallbackWait(tcp::acceptor acceptor, std::string expected, std::chrono::steady_clock::time_point deadline)
        : listener(std::move(acceptor)),
          path(std::move(expected)),
          timer(listener.get_executor(), deadline) {}

    // Ends the wait with its first outcome: closes the listener and every connection still open and wakes
    // the waiter.
    void finish(WaitOutcome result) {
        if (outcome) return;
        outcome = std::move(result);
        boost::system::error_code ignored;
        listener.close(ignored);
        for (tcp::socket* connection : connections) connection->close(ignored);
        timer.cancel();
    }

    tcp::acceptor listener;
    std::string path;
    asio::steady_timer timer;            // the deadline; cancelled when the wait ends before it
    std::set<tcp::socket*> connections;  // open connections, each owned by the coroutine serving it
    std::optional<WaitOutcome> outcome;
};

// Keeps a connection in its wait's list while it is served.
class ServedConnection {
public:
    ServedConnection(CallbackWait& wait, tcp::socket& connection) : wait_(wait), connection_(connection) {
        wait_.connections.insert(&connection_);
    }
    ~ServedConnection() { wait_.connections.erase(&connection_); }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

private:
    CallbackWait& wait_;
    tcp::socket& connection_;
};

// One read, one answer. A request for the callback path ends the wait with its query; so does a failed read,
// with its error. Anything else gets 404 and the connection is closed.
asio::awaitable<void> serve_connection(std::shared_ptr<CallbackWait> wait, tcp::socket connection) {
    const ServedConnection served(*wait, connection);
    std::array<char, request_buffer_bytes> buffer{};
    auto [read_error, read] =
        co_await connection.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (wait->outcome) co_return;  // the wait ended meanwhile, and closed this connection
    // A peer that closed without sending is an empty request, not a failure.
    if (read_error && read_error != asio::error::eof) {
        wait->finish(WaitOutcome{std::nullopt, io_error_text(read_error)});
        co_return;
    }
    auto request = read_callback_request(std::string_view(buffer.data(), read));
    if (request.route != wait->path) {
        co_await asio::async_write(connection, asio::buffer(not_found_reply),
                                   asio::as_tuple(asio::use_awaitable));
        co_return;
    }
    const std::string header = success_header();
    co_await asio::async_write(connection, asio::buffer(header), asio::as_tuple(asio::use_awaitable));
    co_await asio::async_write(connection, asio::buffer(success_page), asio::as_tuple(asio::use_awaitable));
    wait->finish(WaitOutcome{std::move(request.query), {}});
}

// Accepts connections and serves each in a coroutine of its own, so that a connection a browser opened
// ahead of need and left idle holds up none of the others. A failed accept ends the wait.
asio::awaitable<void> accept_connections(std::shared_ptr<CallbackWait> wait) {
    const auto strand = co_await asio::this_coro::executor;
    while (!wait->outcome) {
        auto [accept_error, connection] =
            co_await accept_connection(wait->listener, wait->listener.get_executor());
        if (wait->outcome) co_return;  // the listener was closed as the wait ended
        if (accept_error) {
            wait->finish(WaitOutcome{std::nullopt, io_error_text(accept_error)});
            co_return;
        }
        asio::co_spawn(strand, serve_connection(wait, std::move(connection)), asio::detached);
    }
}

}  // namespace

std::string callback_path() {
    std::array<std::byte, 18> random{};
    fill_secure_random(random);
    return std::string(callback_prefix) + base64url_encode(random);
}

std::string_view callback_nonce(std::string_view path) {
    if (path.starts_with(callback_prefix)) path.remove_prefix(callback_prefix.size());
    return path;
}

std::expected<tcp::acceptor, std::string> bind_loopback_listener(const asio::any_io_executor& executor) {
    auto listener = open_loopback_listener(executor, 0, false);
    if (!listener) return std::unexpected(io_error_text(listener.error()));
    return std::move(*listener);
}

CallbackRequest read_callback_request(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    const std::string_view target = request_target(text);
    const auto question = target.find('?');
    CallbackRequest request{std::string(target.substr(0, question)), {}};
    if (question != std::string_view::npos) {
        auto query = target.substr(question + 1);
        query = query.substr(0, query.find('#'));
        request.query = parse_form_urlencoded(query);
    }
    return request;
}

namespace {

// The wait itself; it must run on a strand (see wait_for_callback).
asio::awaitable<std::expected<QueryPairs, std::string>> wait_on_strand(
    tcp::acceptor listener, std::string path, std::chrono::steady_clock::duration limit) {
    const auto now = std::chrono::steady_clock::now();
    const bool bounded = limit < std::chrono::steady_clock::time_point::max() - now;
    auto wait =
        std::make_shared<CallbackWait>(std::move(listener), std::move(path),
                                       bounded ? now + limit : std::chrono::steady_clock::time_point::max());
    asio::co_spawn(co_await asio::this_coro::executor, accept_connections(wait), asio::detached);
    co_await wait->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // Nothing when a connection or the listener ended the wait first.
    wait->finish(WaitOutcome{std::nullopt, std::string(callback_timeout_text)});
    auto outcome = std::move(*wait->outcome);
    if (!outcome.pairs) co_return std::unexpected(std::move(outcome.error));
    co_return std::move(*outcome.pairs);
}

}  // namespace

asio::awaitable<std::expected<QueryPairs, std::string>> wait_for_callback(
    tcp::acceptor listener, std::string path, std::chrono::steady_clock::duration limit) {
    // The accept loop, the connections and the deadline share the wait's state: on a multi-threaded runtime
    // they must take turns, whatever executor the caller runs on.
    auto strand = asio::make_strand(listener.get_executor());
    co_return co_await asio::co_spawn(strand, wait_on_strand(std::move(listener), std::move(path), limit),
                                      asio::use_awaitable);
}

}  // namespace qn
