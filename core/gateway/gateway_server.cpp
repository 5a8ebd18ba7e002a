// The gateway's HTTP/1.1 server. All Beast code of the gateway lives in this one file.
#include "core/gateway/gateway_server.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <exception>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_request_parser.hpp"
#include "core/http/reason_phrase.hpp"
#include "core/net/loopback_listener.hpp"
#include "core/text/ascii_case.hpp"

namespace qn {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

bool is_framing_header(std::string_view name) {
    return header_name_equals(name, "Content-Length") || header_name_equals(name, "Transfer-Encoding") ||
           header_name_equals(name, "Connection");
}

// `http11_client`: the client speaks HTTP/1.1 or later, to which a kept connection is the default. An
// HTTP/1.0 client keeps its connection only when the reply says so: without the word it waits for the close.
template <class Message>
void set_head(Message& message, const GatewayResponse& response, bool keep_alive, bool http11_client) {
    message.result(response.status);
    // The project's phrase table, not Beast's: Beast lacks some registered codes (425 "Too Early") and
    // writes "<unknown-status>" for a code it does not know, even when the phrase is set empty. A code
    // without a standard phrase gets a lone blank, which a reader takes for an empty phrase.
    message.reason(reason_phrase(response.status).value_or(" "));
    for (const auto& [name, value] : response.headers) {
        // A value that cannot be sent safely is left out, and the reply goes out without it (no header
        // injection, and no field longer than a client can take or Beast can hold).
        const bool sendable = name.size() <= reply_header_value_limit && is_header_name_token(name) &&
                              is_sendable_header_value(value);
        if (!sendable || is_framing_header(name)) continue;
        message.insert(name, value);
    }
    message.keep_alive(keep_alive);
    if (keep_alive && !http11_client) message.set(http::field::connection, "keep-alive");
}

HeaderMap header_map_of(const http::fields& fields) {
    HeaderMap headers;
    for (const auto& field : fields)
        headers.add(std::string(field.name_string()), std::string(field.value()));
    return headers;
}

GatewayResponse empty_reply(unsigned status) {
    return GatewayResponse{static_cast<std::uint16_t>(status), {}, {}, {}};
}

// What a connection's socket shows without anything being consumed from it.
enum class PeerState { quiet, pipelined, gone };

PeerState look_at_peer(tcp::socket& socket) {
    pollfd probe{socket.native_handle(), POLLIN | POLLRDHUP, 0};
    if (::poll(&probe, 1, 0) <= 0) return PeerState::quiet;
    if ((probe.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return PeerState::gone;
    char byte = 0;
    const auto n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return PeerState::pipelined;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return PeerState::gone;
    return PeerState::quiet;
}

// Watches for the client going away while its request is handled and the reply written: the connection's
// coroutine is then cancelled through its signal, which ends the wait the handler (or the streamed reply)
// is in. The socket becoming readable is looked at without consuming anything, so pipelined bytes stay for
// the next request (behind them a close can no longer be seen, and the watch ends). One wait on the socket
// per request, ended before the next request is read; its completion only touches the shared state, so it
// may run after the connection is gone.
class PeerCloseWatch {
public:
    PeerCloseWatch(tcp::socket& socket, std::shared_ptr<asio::cancellation_signal> signal)
        : socket_(socket), state_(std::make_shared<State>()) {
        state_->signal = std::move(signal);
    }
    PeerCloseWatch(const PeerCloseWatch&) = delete;
    PeerCloseWatch& operator=(const PeerCloseWatch&) = delete;
    ~PeerCloseWatch() { stop(); }

    // Starts watching; false when the client is gone already.
    bool start() {
        ++state_->round;
        state_->watching = false;
        switch (look_at_peer(socket_)) {
            case PeerState::gone: state_->gone = true; return false;
            case PeerState::pipelined: return true;
            case PeerState::quiet: break;
        }
        state_->watching = true;
        arm(socket_, state_);
        return true;
    }

    // Ends the watch; call before reading the next request.
    void stop() {
        ++state_->round;
        if (!state_->watching) return;
        state_->watching = false;
        error_code ignored;
        socket_.cancel(ignored);
    }

    [[nodiscard]] bool client_gone() const { return state_->gone; }

private:
    struct State {
        std::shared_ptr<asio::cancellation_signal> signal;
        std::uint64_t round = 0;  // a completion of an earlier round is stale
        bool watching = false;
        bool gone = false;
    };

    static void arm(tcp::socket& socket, const std::shared_ptr<State>& state) {
        socket.async_wait(tcp::socket::wait_read, [&socket, state, round = state->round](error_code ec) {
            if (round != state->round || !state->watching) return;
            const PeerState seen = ec ? PeerState::gone : look_at_peer(socket);
            if (seen == PeerState::quiet) {
                arm(socket, state);
                return;
            }
            state->watching = false;
            if (seen == PeerState::gone) {
                state->gone = true;
                state->signal->emit(asio::cancellation_type::terminal);
            }
        });
    }

    tcp::socket& socket_;
    std::shared_ptr<State> state_;
};

// Whether the reply to the current request has begun to go out: until then the connection can still be
// answered with an error of its own.
struct ReplyProgress {
    bool begun = false;
};

struct Dispatch {
    std::shared_ptr<const GatewayRoutes> routes;
    Route route;
    std::string path;
    HeaderMap headers;
    std::string body;
};

asio::awaitable<GatewayResponse> run_handler(Dispatch dispatch) {
    try {
        const GatewayRoutes& routes = *dispatch.routes;
        switch (dispatch.route) {
            case Route::health: co_return GatewayResponse::text(200, "ok");
            case Route::list_models: co_return co_await routes.list_models(std::move(dispatch.headers));
            case Route::messages:
                co_return co_await routes.messages(std::move(dispatch.headers), std::move(dispatch.body));
            case Route::count_tokens:
                co_return co_await routes.count_tokens(std::move(dispatch.headers), std::move(dispatch.body));
            case Route::openai_proxy:
                co_return co_await routes.openai_proxy(std::move(dispatch.path), std::move(dispatch.headers),
                                                       std::move(dispatch.body));
        }
    } catch (...) {
        // A handler that fails answers 500. One cancelled because its client went away fails as well, but
        // then the watch beside it has already won and nothing is sent. (A failure let through would leave
        // the watch waiting for a client that stays.)
    }
    co_return empty_reply(500);
}

// The next piece of a streamed reply; a stream that throws breaks the body off, as one that reports an
// error does.
asio::awaitable<BodyChunk> next_piece(const BodyStream& stream) {
    try {
        co_return co_await stream();
    } catch (const std::exception& failure) {
        co_return std::unexpected(std::string(failure.what()));
    } catch (...) {
        co_return std::unexpected(std::string("the reply's body failed"));
    }
}

// Writes one reply. Returns false when the connection must end (write failure, client gone, cut stream, a
// stream that its connection's end ends). `watch`, when given, is watching the client while the reply goes
// out. A stream goes out chunked, unless the client cannot read chunks (`http11_client` false: an HTTP/1.0
// request): then its bytes go out as they come and the end of the connection ends it.
asio::awaitable<bool> write_reply(tcp::socket& socket, GatewayResponse response, bool keep_alive,
                                  bool head_only, ReplyProgress& progress,
                                  const PeerCloseWatch* watch = nullptr, bool http11_client = true) {
    const bool chunked = http11_client;
    if (!response.stream || head_only) {
        if (head_only) {
            http::response<http::empty_body> message;
            set_head(message, response, keep_alive, http11_client);
            message.content_length(response.stream ? 0 : response.body.size());
            progress.begun = true;
            auto [ec, n] = co_await http::async_write(socket, message, tuple_awaitable);
            co_return !ec;
        }
        http::response<http::string_body> message;
        set_head(message, response, keep_alive, http11_client);
        message.body() = std::move(response.body);
        message.prepare_payload();
        progress.begun = true;
        auto [ec, n] = co_await http::async_write(socket, message, tuple_awaitable);
        co_return !ec;
    }

    http::response<http::empty_body> message;
    set_head(message, response, keep_alive && chunked, http11_client);
    if (chunked) message.chunked(true);
    http::response_serializer<http::empty_body> serializer(message);
    progress.begun = true;
    auto [head_error, head_bytes] = co_await http::async_write_header(socket, serializer, tuple_awaitable);
    if (head_error) co_return false;
    for (;;) {
        // The next piece is asked for only after the previous one was written: the client's pace.
        BodyChunk chunk = co_await next_piece(response.stream);
        if (watch != nullptr && watch->client_gone()) co_return false;  // the wait for it was cancelled
        if (!chunk) {
            // Upstream broke off: end the connection without the last chunk, so the client sees a cut body.
            error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            co_return false;
        }
        if (!*chunk) break;
        if ((*chunk)->empty()) continue;  // an empty chunk would read as the end
        auto [chunk_error, chunk_bytes] =
            chunked
                ? co_await asio::async_write(socket, http::make_chunk(asio::buffer(**chunk)), tuple_awaitable)
                : co_await asio::async_write(socket, asio::buffer(**chunk), tuple_awaitable);
        if (chunk_error) co_return false;
    }
    if (!chunked) {
        error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        co_return false;
    }
    auto [ec, n] = co_await asio::async_write(socket, http::make_chunk_last(), tuple_awaitable);
    co_return !ec;
}

asio::awaitable<void> drain_input(tcp::socket& socket) {
    std::array<char, 16384> sink{};
    for (std::size_t total = 0; total < 16 * gateway_body_limit;) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), tuple_awaitable);
        if (ec) co_return;
        total += n;
    }
}

// Ends a connection whose request was not read to its end: stop sending, then take in (and drop) what the
// client still sends for a short while, so that the close does not reset the connection before the
// client has read the reply.
asio::awaitable<void> lingering_close(tcp::socket& socket) {
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    asio::steady_timer deadline(socket.get_executor(), std::chrono::seconds(2));
    co_await (drain_input(socket) || deadline.async_wait(tuple_awaitable));
    socket.close(ignored);
}

asio::awaitable<void> write_and_close(tcp::socket& socket, GatewayResponse response,
                                      ReplyProgress& progress) {
    const bool written = co_await write_reply(socket, std::move(response), false, false, progress);
    if (written) co_await lingering_close(socket);
}

// How a request's reply is framed and what is left of the request on the connection.
struct RequestFrame {
    bool keep_alive = false;
    bool head_only = false;     // HEAD: the reply's head alone
    bool body_pending = false;  // the request's body was not read with its head
    bool chunked_reply = true;  // the client reads chunked replies (HTTP/1.1 and later)
};

// How the connection goes on after one request.
enum class AfterRequest {
    next_request,  // kept alive: read the next request
    half_close,    // the reply was the last: the connection ends after a shutdown of its sending side
    ended,         // ended already (closed, closing, or its client gone)
};

// Answers a request without running its handler. The connection goes on only when the request was read
// whole (a body still unread never will be) and is kept alive.
asio::awaitable<AfterRequest> answer_unhandled(tcp::socket& socket, GatewayResponse response,
                                               const RequestFrame& frame, ReplyProgress& progress) {
    if (frame.body_pending) {
        co_await write_and_close(socket, std::move(response), progress);
        co_return AfterRequest::half_close;
    }
    const bool written = co_await write_reply(socket, std::move(response), frame.keep_alive, frame.head_only,
                                              progress, nullptr, frame.chunked_reply);
    co_return (written && frame.keep_alive) ? AfterRequest::next_request : AfterRequest::half_close;
}

bool expects_continue(const http::fields& fields) {
    const auto expect = fields[http::field::expect];
    return equals_ignoring_ascii_case(expect, "100-continue");
}

bool is_quiet_end(const error_code& read_error) {
    return read_error == http::error::end_of_stream || read_error == asio::error::eof ||
           read_error == asio::error::connection_reset || read_error == asio::error::operation_aborted;
}

GatewayResponse body_too_large() {
    return GatewayResponse::text(413, "Failed to buffer the request body: length limit exceeded");
}

GatewayResponse refusal_reply(const RouteRefusal& refusal) {
    const auto status = static_cast<std::uint16_t>(refusal.status);
    GatewayResponse response =
        refusal.body.empty() ? empty_reply(status) : GatewayResponse::text(status, refusal.body);
    if (!refusal.allow.empty()) response.headers.add("Allow", refusal.allow);
    return response;
}

// A request with a Transfer-Encoding whose last coding is not chunked: its body has no length to read by.
// Beast would take it as empty and serve its bytes as the next request.
bool has_unframed_body(const GatewayRequestParser& parser) {
    return parser.get().count(http::field::transfer_encoding) != 0 && !parser.chunked();
}

// Reads the next request's head into `parser`. False when the connection ends instead: quietly when the
// client closed it (or the wait was cancelled), after a 431 for a head over its limit or a 400 for one that
// cannot be parsed or whose body cannot be framed.
asio::awaitable<bool> read_request_head(tcp::socket& socket, beast::flat_buffer& buffer,
                                        GatewayRequestParser& parser, ReplyProgress& progress) {
    parser.header_limit(static_cast<std::uint32_t>(gateway_header_limit));
    parser.body_limit(boost::none);  // checked with the body, so an oversized body is refused unread
    auto [read_error, header_bytes] =
        co_await http::async_read_header(socket, buffer, parser, tuple_awaitable);
    if (!read_error && has_unframed_body(parser)) {
        co_await write_and_close(socket, empty_reply(400), progress);
        co_return false;
    }
    if (!read_error) co_return true;
    if (read_error == http::error::header_limit) {
        co_await write_and_close(socket, empty_reply(431), progress);
    } else if (!is_quiet_end(read_error)) {
        co_await write_and_close(socket, empty_reply(400), progress);
    }
    co_return false;
}

// Reads the body of a request whose route reads one, after a 100 Continue when the client waits for it.
// False when the connection ends instead: after a 413 for a body over its limit (refused by its
// Content-Length before anything is read), a 400 for one that cannot be read, or when the 100 Continue
// cannot be written.
asio::awaitable<bool> read_request_body(tcp::socket& socket, beast::flat_buffer& buffer,
                                        GatewayRequestParser& parser, ReplyProgress& progress) {
    const auto length = parser.content_length();
    if (length && *length > gateway_body_limit) {
        co_await write_and_close(socket, body_too_large(), progress);
        co_return false;
    }
    if (expects_continue(parser.get())) {
        http::response<http::empty_body> proceed{http::status::continue_, 11};
        auto [continue_error, continue_bytes] = co_await http::async_write(socket, proceed, tuple_awaitable);
        if (continue_error) co_return false;
    }
    parser.body_limit(gateway_body_limit);
    auto [body_error, body_bytes] = co_await http::async_read(socket, buffer, parser, tuple_awaitable);
    if (body_error == http::error::body_limit) {
        co_await write_and_close(socket, body_too_large(), progress);
        co_return false;
    }
    if (body_error) {
        const std::string why = "Failed to buffer the request body: " + body_error.message();
        co_await write_and_close(socket, GatewayResponse::text(400, why), progress);
        co_return false;
    }
    co_return true;
}

// Runs the request's handler and writes its reply. A client that goes away meanwhile cancels the handler
// (and then gets nothing). False when the connection ends: the client went away or the reply could not be
// written whole.
asio::awaitable<bool> run_and_reply(tcp::socket& socket, PeerCloseWatch& watch, Dispatch dispatch,
                                    const RequestFrame& frame, ReplyProgress& progress) {
    if (!watch.start()) co_return false;
    GatewayResponse response = co_await run_handler(std::move(dispatch));
    if (watch.client_gone()) co_return false;
    const bool written = co_await write_reply(socket, std::move(response), frame.keep_alive, frame.head_only,
                                              progress, &watch, frame.chunked_reply);
    watch.stop();
    co_return written;
}

// Serves one request: reads its head, refuses it or reads its body, runs its handler and writes the reply.
asio::awaitable<AfterRequest> serve_request(tcp::socket& socket, beast::flat_buffer& buffer,
                                            PeerCloseWatch& watch,
                                            const std::shared_ptr<const GatewayRoutes>& routes,
                                            ReplyProgress& progress) {
    GatewayRequestParser parser;
    if (!co_await read_request_head(socket, buffer, parser, progress)) co_return AfterRequest::ended;
    const auto& head = parser.get();
    const std::string method(head.method_string());
    RequestFrame frame{.keep_alive = head.keep_alive(),
                       .head_only = method == "HEAD",
                       .body_pending = !parser.is_done(),
                       .chunked_reply = head.version() >= 11};

    auto matched = match_route(method, head.target());
    if (auto* refusal = std::get_if<RouteRefusal>(&matched)) {
        co_return co_await answer_unhandled(socket, refusal_reply(*refusal), frame, progress);
    }
    auto& match = std::get<RouteMatch>(matched);
    const Route route = match.route;
    Dispatch dispatch{routes, route, std::move(match.path), header_map_of(head), {}};
    if (route_reads_body(route)) {
        if (routes->refuse_before_body) {
            if (auto refusal = routes->refuse_before_body(route, dispatch.headers)) {
                co_return co_await answer_unhandled(socket, std::move(*refusal), frame, progress);
            }
        }
        if (frame.body_pending) {
            if (!co_await read_request_body(socket, buffer, parser, progress)) co_return AfterRequest::ended;
            dispatch.body = std::move(parser.get().body());
        }
    } else if (frame.body_pending) {
        frame.keep_alive = false;  // a body on a route that reads none is not read; the connection ends after
    }

    const bool replied = co_await run_and_reply(socket, watch, std::move(dispatch), frame, progress);
    if (!replied) co_return AfterRequest::ended;
    if (frame.body_pending && !route_reads_body(route)) {
        co_await lingering_close(socket);  // the body left unread is taken in and dropped first
        co_return AfterRequest::ended;
    }
    co_return frame.keep_alive ? AfterRequest::next_request : AfterRequest::half_close;
}

// Serves the connection's requests one after the other until it ends.
asio::awaitable<void> serve_connection(tcp::socket& socket,
                                       const std::shared_ptr<const GatewayRoutes>& routes,
                                       const std::shared_ptr<asio::cancellation_signal>& signal,
                                       ReplyProgress& progress) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    beast::flat_buffer buffer;
    PeerCloseWatch watch(socket, signal);
    AfterRequest next = AfterRequest::next_request;
    while (next == AfterRequest::next_request) {
        progress.begun = false;
        next = co_await serve_request(socket, buffer, watch, routes, progress);
    }
    if (next == AfterRequest::half_close) socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// The boundary of one connection's work: nothing it throws goes further. While no reply was begun the
// client still gets 400; then the connection is closed. `signal` is the one the coroutine was started with:
// emitting it cancels the wait the connection is in.
asio::awaitable<void> serve_guarded_connection(tcp::socket socket,
                                               std::shared_ptr<const GatewayRoutes> routes,
                                               std::shared_ptr<asio::cancellation_signal> signal) {
    ReplyProgress progress;
    bool failed = false;
    try {
        co_await serve_connection(socket, routes, signal, progress);
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return;
    if (!progress.begun) {
        try {
            co_await write_and_close(socket, empty_reply(400), progress);
        } catch (...) {
        }
    }
    error_code ignored;
    socket.close(ignored);
}

bool is_transient_accept_error(const error_code& ec) {
    return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
           ec == boost::system::errc::too_many_files_open_in_system || ec == asio::error::connection_reset;
}

asio::awaitable<std::optional<std::string>> accept_loop(tcp::acceptor& listener,
                                                        std::shared_ptr<const GatewayRoutes> shared_routes) {
    for (;;) {
        auto strand = asio::make_strand(listener.get_executor());
        auto [ec, socket] = co_await accept_connection(listener, strand);
        if (ec == asio::error::operation_aborted) co_return std::nullopt;
        if (ec) {
            if (!is_transient_accept_error(ec)) co_return ec.message();
            asio::steady_timer pause(listener.get_executor(), std::chrono::milliseconds(50));
            auto [wait_error] = co_await pause.async_wait(tuple_awaitable);
            if (wait_error) co_return std::nullopt;
            continue;
        }
        // The completion keeps the signal (whose slot the coroutine reads) until the coroutine has ended.
        auto signal = std::make_shared<asio::cancellation_signal>();
        asio::co_spawn(strand, serve_guarded_connection(std::move(socket), shared_routes, signal),
                       asio::bind_cancellation_slot(signal->slot(), [signal](const std::exception_ptr&) {}));
    }
}

}  // namespace

GatewayRoutes unavailable_gateway_routes() {
    static constexpr std::string_view message = "网关尚未就绪";
    GatewayRoutes routes;
    routes.list_models = [](HeaderMap) -> asio::awaitable<GatewayResponse> {
        co_return openai_error({503, "unavailable", std::string(message)});
    };
    routes.messages = [](HeaderMap, std::string) -> asio::awaitable<GatewayResponse> {
        co_return anthropic_error({503, "unavailable", std::string(message)});
    };
    routes.count_tokens = [](HeaderMap, std::string) -> asio::awaitable<GatewayResponse> {
        co_return anthropic_error({503, "unavailable", std::string(message)});
    };
    routes.openai_proxy = [](std::string, HeaderMap, std::string) -> asio::awaitable<GatewayResponse> {
        co_return openai_error({503, "unavailable", std::string(message)});
    };
    return routes;
}

asio::awaitable<std::optional<std::string>> serve_gateway(tcp::acceptor listener, GatewayRoutes routes) {
    try {
        co_return co_await accept_loop(listener, std::make_shared<const GatewayRoutes>(std::move(routes)));
    } catch (const boost::system::system_error& error) {
        // Cancelled between two waits: the next wait reports it by throwing.
        if (error.code() == asio::error::operation_aborted) co_return std::nullopt;
        co_return error.code().message();
    }
}

}  // namespace qn
