#include "core/gateway/response_relay.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/gateway/usage_capture.hpp"
#include "core/json/outside_json.hpp"
#include "core/ledger/token_count.hpp"

namespace qn {

namespace {

using namespace asio::experimental::awaitable_operators;
using boost::system::error_code;

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// Chunks of the body; an item with asio::error::eof is the normal end, any other error the break-off.
using RelayChannel = asio::experimental::concurrent_channel<void(error_code, std::string)>;
// Never carries an item: closed when the reply body is dropped (the client went away).
using GoneSignal = asio::experimental::concurrent_channel<void(error_code)>;

struct RelayLink {
    RelayLink(const asio::any_io_executor& executor)
        : chunks(executor, relay_channel_items), gone(executor, 0) {}
    RelayChannel chunks;
    GoneSignal gone;
};

// The reply body's end of the link; dropping it tells the relay task that nobody reads any more.
struct RelayReceiver {
    explicit RelayReceiver(std::shared_ptr<RelayLink> link) : link(std::move(link)) {}
    RelayReceiver(const RelayReceiver&) = delete;
    RelayReceiver& operator=(const RelayReceiver&) = delete;
    ~RelayReceiver() { link->gone.close(); }
    std::shared_ptr<RelayLink> link;
};

std::int64_t ledger_count(std::uint64_t count) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(max_token_count)));
}

bool has_no_body(std::uint16_t status) { return status == 204 || status == 304; }

// Waits for the client to go away.
asio::awaitable<void> client_gone(RelayLink& link) {
    auto [ec] = co_await link.gone.async_receive(tuple_awaitable);
    (void)ec;
}

// Puts one item into the channel, waiting for room. False when the client went away meanwhile.
asio::awaitable<bool> deliver(RelayLink& link, error_code code, std::string bytes) {
    auto sent = co_await (link.chunks.async_send(code, std::move(bytes), tuple_awaitable) || client_gone(link));
    if (sent.index() == 1) co_return false;
    const auto [ec] = std::get<0>(sent);
    co_return !ec;
}

asio::awaitable<void> stream_relay_task(HttpResponse upstream, std::shared_ptr<RelayLink> link, UsageRowGuard row,
                                        std::uint16_t status, std::uint64_t prompt_estimate) {
    StreamUsageScanner scanner;
    for (;;) {
        auto next = co_await (upstream.next_chunk() || client_gone(*link));
        if (next.index() == 1) break;
        auto chunk = std::move(std::get<0>(next));
        if (!chunk) {
            co_await deliver(*link, make_error_code(boost::system::errc::io_error), std::move(chunk.error().text));
            break;
        }
        if (!*chunk) {
            co_await deliver(*link, asio::error::eof, std::string());
            break;
        }
        // Read before passing on, so the usage of a chunk counts even when its client leaves.
        scanner.feed(**chunk);
        if (scanner.usage_seen()) {
            const TokenUsage seen = scanner.result(prompt_estimate);
            row.note_tokens(ledger_count(seen.prompt), ledger_count(seen.completion));
        }
        if (!co_await deliver(*link, error_code(), std::move(**chunk))) break;
    }
    upstream.abort();
    const TokenUsage usage = scanner.result(prompt_estimate);
    (void)row.finish(status, ledger_count(usage.prompt), ledger_count(usage.completion));
}

BodyStream receiving_end(std::shared_ptr<RelayLink> link) {
    auto receiver = std::make_shared<RelayReceiver>(std::move(link));
    return [receiver]() -> asio::awaitable<BodyChunk> {
        auto [ec, bytes] = co_await receiver->link->chunks.async_receive(tuple_awaitable);
        if (!ec) co_return std::optional<std::string>(std::move(bytes));
        if (ec == asio::error::eof) co_return std::optional<std::string>();
        co_return std::unexpected(bytes.empty() ? ec.message() : std::move(bytes));
    };
}

}  // namespace

std::uint16_t relayed_status(std::uint16_t upstream_status) {
    return upstream_status < 100 || upstream_status > 999 ? 502 : upstream_status;
}

std::string relayed_content_type(const HeaderMap& upstream_headers) {
    const auto value = upstream_headers.find("Content-Type");
    if (value && is_visible_ascii_value(*value)) return std::string(*value);
    return "application/json";
}

asio::awaitable<GatewayResponse> relay_response(HttpResponse upstream, RelayHandoff handoff) {
    const std::uint16_t status = relayed_status(upstream.status());
    const bool success = status >= 200 && status <= 299;
    GatewayResponse reply;
    reply.status = status;
    reply.headers.add("Content-Type", relayed_content_type(upstream.headers()));
    reply.headers.add("x-quenlor-served-by", handoff.served_by);

    if (handoff.stream && success && !has_no_body(status)) {
        auto executor = co_await asio::this_coro::executor;
        auto link = std::make_shared<RelayLink>(executor);
        reply.stream = receiving_end(link);
        auto task = stream_relay_task(std::move(upstream), std::move(link), std::move(handoff.row), status,
                                      handoff.prompt_estimate);
        asio::co_spawn(executor, std::move(task), asio::detached);
        co_return reply;
    }

    auto body = co_await upstream.read_all(relay_body_cap);
    if (body) reply.body = std::move(*body);
    if (success) {
        TokenUsage usage;
        if (auto value = parse_outside_json(reply.body)) usage = extract_usage(*value).value_or(TokenUsage{});
        (void)handoff.row.finish(status, ledger_count(usage.prompt), ledger_count(usage.completion));
    }
    if (has_no_body(status)) reply.body.clear();
    co_return reply;
}

}  // namespace qn
