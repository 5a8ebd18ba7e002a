#include "desktop/online/callback_listener.hpp"

#include <array>
#include <cstddef>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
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

constexpr std::string_view not_found_reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

constexpr std::string_view success_page =
    "<!doctype html><meta charset=utf-8><title>RariruzAdidav</title><body style=\""
    "font-family:sans-serif;text-align:center;padding-top:20vh\"><h2>"
    "授权完成，可以关闭此页面，回到Rariruzadidav。</h2><p>Authorized. You can close this tab.</p>";

std::string success_header() {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(success_page.size()) + "\r\nConnection: close\r\n\r\n";
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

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

asio::awaitable<WaitOutcome> serve_until_callback(tcp::acceptor& listener, const std::string& path) {
    std::array<char, request_buffer_bytes> buffer{};
    while (true) {
        auto [accept_error, connection] = co_await accept_connection(listener, listener.get_executor());
        if (accept_error) co_return WaitOutcome{std::nullopt, io_error_text(accept_error)};
        auto [read_error, read] = co_await connection.async_read_some(asio::buffer(buffer),
                                                                      asio::as_tuple(asio::use_awaitable));
        // A peer that closed without sending is an empty request, not a failure.
        if (read_error && read_error != asio::error::eof) co_return WaitOutcome{std::nullopt, io_error_text(read_error)};
        auto request = read_callback_request(std::string_view(buffer.data(), read));
        if (request.route != path) {
            co_await asio::async_write(connection, asio::buffer(not_found_reply), asio::as_tuple(asio::use_awaitable));
            continue;
        }
        const std::string header = success_header();
        co_await asio::async_write(connection, asio::buffer(header), asio::as_tuple(asio::use_awaitable));
        co_await asio::async_write(connection, asio::buffer(success_page), asio::as_tuple(asio::use_awaitable));
        co_return WaitOutcome{std::move(request.query), {}};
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
asio::awaitable<std::expected<QueryPairs, std::string>> wait_on_strand(tcp::acceptor listener, std::string path,
                                                                       std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    const auto now = std::chrono::steady_clock::now();
    const bool bounded = limit < std::chrono::steady_clock::time_point::max() - now;
    asio::steady_timer deadline(listener.get_executor(),
                                bounded ? now + limit : std::chrono::steady_clock::time_point::max());
    auto outcome = co_await (serve_until_callback(listener, path) ||
                             deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    boost::system::error_code ignored;
    listener.close(ignored);
    if (outcome.index() == 1) co_return std::unexpected(std::string(callback_timeout_text));
    auto served = std::get<0>(std::move(outcome));
    if (!served.pairs) co_return std::unexpected(std::move(served.error));
    co_return std::move(*served.pairs);
}

}  // namespace

asio::awaitable<std::expected<QueryPairs, std::string>> wait_for_callback(tcp::acceptor listener, std::string path,
                                                                          std::chrono::steady_clock::duration limit) {
    // The two branches of the wait share cancellation state that is not thread-safe: on a multi-threaded
    // runtime they must take turns, whatever executor the caller runs on.
    auto strand = asio::make_strand(listener.get_executor());
    co_return co_await asio::co_spawn(strand, wait_on_strand(std::move(listener), std::move(path), limit),
                                      asio::use_awaitable);
}

}  // namespace qn
