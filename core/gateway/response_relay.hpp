// Passing the chosen upstream answer on to the client, whole or streamed, and settling its ledger row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/gateway/api_style.hpp"
#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_response.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/http/http_client.hpp"
#include "core/ledger/usage_row_guard.hpp"

namespace qn {

// Items queued between a stream's relay task and the client's reply body.
inline constexpr std::size_t relay_channel_items = 64;
// The largest whole answer relayed; a longer one is answered 502.
inline constexpr std::size_t relay_body_cap = 64 * 1024 * 1024;

// The upstream status as the client gets it: one outside 100..999 becomes 502.
[[nodiscard]] std::uint16_t relayed_status(std::uint16_t upstream_status);
// The upstream Content-Type when it can be sent (is_sendable_header_value; empty included), else
// "application/json".
[[nodiscard]] std::string relayed_content_type(const HeaderMap& upstream_headers);

// 502 upstream_unreadable: a whole answer that could not be read (broken off, or over its cap).
[[nodiscard]] GatewayError unreadable_answer(const HttpError& failure);

// What a proxy hands over with the answer it chose.
struct RelayHandoff {
    std::shared_ptr<GatewayState> state;
    std::string served_by;  // "{account id}/{upstream model}", the x-quenlor-served-by value
    UsageRowGuard row;      // the attempt's row; already settled for a non-success answer
    std::uint64_t prompt_estimate = 0;
    bool stream = false;  // the client asked for a stream
    // The gateway asked for the stream's usage on the client's behalf (adds_stream_usage): the usage-only
    // event this brings is read but not passed on.
    bool usage_event_added = false;
    ApiStyle style = ApiStyle::openai;  // the client's API style, for an error of the relay's own
};

// Turns the chosen upstream answer into the client's reply and settles the row of a success. A streamed
// success is passed on piece by piece (without the usage-only event the gateway asked for, if it did) by a
// task of its own, which reads the usage from the "data:" lines and finishes the row exactly once when the
// stream ends, breaks off, or its client goes away (the upstream exchange is then dropped at once); the row
// is finished before the client sees the end. Everything else is read whole; a success records the usage of
// its JSON body. A whole answer that cannot be read (broken off, or longer than relay_body_cap) is answered
// 502 in the client's API style, and its row discarded.
asio::awaitable<GatewayResponse> relay_response(HttpResponse upstream, RelayHandoff handoff);

}  // namespace qn
