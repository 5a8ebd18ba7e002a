// A stream is relayed through a channel by its own task, which settles the row even when the client leaves.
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

#include "core/gateway/added_usage_chunk.hpp"
#include "core/gateway/usage_capture.hpp"
#include "core/ledger/best_effort_ledger_write.hpp"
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
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(count, static_cast<std::uint64_t>(max_token_count)));
}

bool has_no_body(std::uint16_t status) {
    return status == 204 || status == 304;
}

// Waits for the client to go away.
asio::awaitable<void> client_gone(RelayLink& link) {
    // Only the completion matters: the channel carries no items and is closed when the client goes away.
    co_await link.gone.async_receive(tuple_awaitable);
}

// Puts one item into the channel, waiting for room. False when the client went away meanwhile.
asio::awaitable<bool> deliver(RelayLink& link, error_code code, std::string bytes) {
    auto sent =
        co_await (link.chunks.async_send(code, std::move(bytes), tuple_awaitable) || client_gone(link));
    if (sent.index() == 1) co_return false;
    const auto [ec] = std::get<0>(sent);
    co_return !ec;
}

// The item that ends a client's body: eof for the normal end, another error to break it off.
struct BodyEnd {
    error_code code;
    std::string text;
};

BodyEnd broken_off(std::string text) {
    return {make_error_code(boost::system::errc::io_error), std::move(text)};
}

// Puts bytes into the channel unless there are none: an empty piece of a body would end it.
asio::awaitable<bool> deliver_bytes(RelayLink& link, std::string bytes) {
    if (bytes.empty()) co_return true;
    co_return co_await deliver(link, error_code(), std::move(bytes));
}

// What the relay of one stream does to its chunks besides passing them on.
struct StreamReading {
    StreamUsageScanner scanner;
    std::optional<AddedUsageChunkFilter> added_usage;  // set when the gateway asked for the usage event
};

// Relays the upstream chunks until the stream ends, breaks off or its client goes away; returns the end to
// hand to the client, nothing when the client went away.
asio::awaitable<std::optional<BodyEnd>> relay_chunks(HttpResponse& upstream, RelayLink& link,
                                                     UsageRowGuard& row, StreamReading& reading,
                                                     std::uint64_t prompt_estimate) {
    for (;;) {
        auto next = co_await (upstream.next_chunk() || client_gone(link));
        if (next.index() == 1) co_return std::nullopt;
        auto chunk = std::move(std::get<0>(next));
        if (!chunk || !*chunk) {
            // A line held back to be told is the client's all the same.
            if (reading.added_usage && !co_await deliver_bytes(link, reading.added_usage->rest())) {
                co_return std::nullopt;
            }
            if (!chunk) co_return broken_off(std::move(chunk.error().text));
            co_return BodyEnd{asio::error::eof, {}};
        }
        // Read before passing on, so the usage of a chunk counts even when its client leaves.
        reading.scanner.feed(**chunk);
        if (reading.scanner.usage_seen()) {
            const TokenUsage seen = reading.scanner.result(prompt_estimate);
            row.note_tokens(ledger_count(seen.prompt), ledger_count(seen.completion));
        }
        std::string passed = reading.added_usage ? reading.added_usage->pass(**chunk) : std::move(**chunk);
        if (!co_await deliver_bytes(link, std::move(passed))) co_return std::nullopt;
    }
}

asio::awaitable<void> stream_relay_task(HttpResponse upstream, std::shared_ptr<RelayLink> link,
                                        UsageRowGuard row, std::uint16_t status,
                                        std::uint64_t prompt_estimate, bool usage_event_added) {
    StreamReading reading;
    if (usage_event_added) reading.added_usage.emplace();
    std::optional<BodyEnd> end;
    try {
        end = co_await relay_chunks(upstream, *link, row, reading, prompt_estimate);
    } catch (const std::exception& failure) {
        // Nothing this task throws goes further: its client sees a cut body.
        end = broken_off(failure.what());
    }
    upstream.abort();
    const TokenUsage usage = reading.scanner.result(prompt_estimate);
    best_effort_ledger_write(row.finish(status, ledger_count(usage.prompt), ledger_count(usage.completion)));
    // Only now may the client see the end: its row is settled by then.
    if (end) co_await deliver(*link, end->code, std::move(end->text));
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

GatewayError unreadable_answer(const HttpError& failure) {
    return {502, "upstream_unreadable", "读取平台的回答失败：" + failure.text};
}

std::string relayed_content_type(const HeaderMap& upstream_headers) {
    const auto value = upstream_headers.find("Content-Type");
    if (value && is_sendable_header_value(*value)) return std::string(*value);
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
                                      handoff.prompt_estimate, handoff.usage_event_added);
        asio::co_spawn(executor, std::move(task), asio::detached);
        co_return reply;
    }

    auto body = co_await upstream.read_all(relay_body_cap);
    if (!body) {
        best_effort_ledger_write(handoff.row.discard());
        co_return error_reply(handoff.style, unreadable_answer(body.error()));
    }
    reply.body = std::move(*body);
    if (success) {
        const TokenUsage usage = whole_answer_usage(reply.body).value_or(TokenUsage{});
        best_effort_ledger_write(
            handoff.row.finish(status, ledger_count(usage.prompt), ledger_count(usage.completion)));
    }
    if (has_no_body(status)) reply.body.clear();
    co_return reply;
}

}  // namespace qn
