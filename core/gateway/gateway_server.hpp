// The gateway's HTTP server: the handlers it serves the routes with, its request limits, and its accept loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/gateway/gateway_response.hpp"
#include "core/gateway/route_table.hpp"
#include "core/http/header_map.hpp"

namespace qn {

namespace asio = boost::asio;

// Request bodies above this size are refused with 413 before they are read.
inline constexpr std::size_t gateway_body_limit = 2 * 1024 * 1024;
// Room for the request line and header fields of one request (one field holds at most
// gateway_field_limit bytes of name and of value).
inline constexpr std::size_t gateway_header_limit = 256 * 1024;

// The handlers behind the routes. Each gets its inputs by value and answers a complete reply; a handler
// whose client goes away is cancelled. `/health` is answered by the server itself.
struct GatewayRoutes {
    std::function<asio::awaitable<GatewayResponse>(HeaderMap headers)> list_models;
    std::function<asio::awaitable<GatewayResponse>(HeaderMap headers, std::string body)> messages;
    std::function<asio::awaitable<GatewayResponse>(HeaderMap headers, std::string body)> count_tokens;
    // `path`: the percent-decoded path after "/v1/" without the query.
    std::function<asio::awaitable<GatewayResponse>(std::string path, HeaderMap headers, std::string body)>
        openai_proxy;
    // Looked at once a request's head is read, before its body: the reply to a request its handler would
    // refuse whatever the body holds (no local key), so that the body is never read; nothing lets it go on.
    // Unset: every request goes on.
    std::function<std::optional<GatewayResponse>(Route route, const HeaderMap& headers)> refuse_before_body;
};

// Routes whose handlers answer 503 in their route's error shape: a server that is up before its
// handlers are wired.
GatewayRoutes unavailable_gateway_routes();

// Accepts connections and serves them concurrently (HTTP/1.1, keep-alive) until the task is cancelled
// (returns nothing) or accepting fails for good (returns the error text). Connections already accepted
// run on by themselves until their client closes them. Whatever fails in the work of one connection ends
// that connection alone: it is answered 431 (a header field too long) or 400 while no reply was begun,
// and closed.
asio::awaitable<std::optional<std::string>> serve_gateway(asio::ip::tcp::acceptor listener,
                                                          GatewayRoutes routes);

}  // namespace qn
