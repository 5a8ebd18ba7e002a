#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/header_map.hpp"

namespace qn {

namespace asio = boost::asio;

// One pull from a streamed body: a chunk, nothing at the normal end, or an error text when the body
// broke off (the client then sees a cut transfer, not a normal end).
using BodyChunk = std::expected<std::optional<std::string>, std::string>;
// Called once per chunk, the next call only after the previous chunk was written to the client.
using BodyStream = std::function<asio::awaitable<BodyChunk>()>;

// A complete reply of the gateway. The server adds the framing (Content-Length, or chunked encoding for
// a stream) and leaves out any header whose value is not visible ASCII.
struct GatewayResponse {
    std::uint16_t status = 200;
    HeaderMap headers;
    std::string body;
    BodyStream stream;  // when set, the body is streamed and `body` is ignored

    static GatewayResponse text(std::uint16_t status, std::string body) {
        GatewayResponse response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}};
        return response;
    }
    static GatewayResponse json(std::uint16_t status, std::string body) {
        GatewayResponse response{status, {{"Content-Type", "application/json"}}, std::move(body), {}};
        return response;
    }
};

}  // namespace qn
