// What a route handler hands the server: a status, headers and a whole or streamed body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/header_map.hpp"

namespace qn {

namespace asio = boost::asio;

// One pull from a streamed body: a chunk, nothing at the normal end, or an error text when the body
// broke off (the client then sees a cut transfer, not a normal end).
using BodyChunk = std::expected<std::optional<std::string>, std::string>;
// Called once per chunk, the next call only after the previous chunk was written to the client.
using BodyStream = std::function<asio::awaitable<BodyChunk>()>;

// The longest header value the gateway sends. Clients read reply heads into small buffers (8 KiB for the
// whole head with Beast's defaults, 16 KiB in Node), so a longer value would cost the client its answer.
inline constexpr std::size_t reply_header_value_limit = 4 * 1024;

// Whether a header value may go into a reply head: visible ASCII (and tabs), at most
// reply_header_value_limit bytes.
inline bool is_sendable_header_value(std::string_view value) {
    return value.size() <= reply_header_value_limit && is_visible_ascii_value(value);
}

// A complete reply of the gateway. The server adds the framing (Content-Length, or chunked encoding for
// a stream) and leaves out any header that is not sendable (is_sendable_header_value); the rest of the
// reply still goes out.
struct GatewayResponse {
    std::uint16_t status = 200;
    HeaderMap headers;
    std::string body;
    BodyStream stream;  // when set, the body is streamed and `body` is ignored

    static GatewayResponse text(std::uint16_t status, std::string body) {
        GatewayResponse response{
            status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}};
        return response;
    }
    static GatewayResponse json(std::uint16_t status, std::string body) {
        GatewayResponse response{status, {{"Content-Type", "application/json"}}, std::move(body), {}};
        return response;
    }
};

}  // namespace qn
