// Requests go to the curl engine as transfers; heads and body pieces come back through their channels.
#include "core/http/http_client.hpp"

#include <charconv>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "core/http/body_buffer.hpp"
#include "core/http/curl_engine.hpp"
#include "core/http/redirect_policy.hpp"

namespace qn {

using http_detail::CurlEngine;
using http_detail::Transfer;

namespace {

// Removes the exchange unless ownership moved on to a response.
struct TransferOwner {
    std::shared_ptr<CurlEngine> engine;
    std::shared_ptr<Transfer> transfer;
    ~TransferOwner() {
        // The pointer is null once send has moved it into a response. On a failed exchange or a
        // throw during the wait it is still set, and the engine is told to let go.
        if (transfer) engine->cancel(std::move(transfer));
    }
};

// The body length a head announces: a Content-Length of digits only.
std::optional<std::size_t> announced_length(const HeaderMap& headers) {
    const auto value = headers.find("Content-Length");
    if (!value || value->empty()) return std::nullopt;
    std::size_t length = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, length);
    // The number must fill the whole value: "12, 12" stops at the comma, and one too large for
    // size_t gives an error. Both then count as no announced length.
    if (error != std::errc() || stop != end) return std::nullopt;
    return length;
}

// A wait that ended because the waiting coroutine was cancelled (channels report it their own way).
bool is_cancellation(const boost::system::error_code& ec) {
    return ec == asio::error::operation_aborted || ec == asio::experimental::error::channel_cancelled;
}

}  // namespace

std::expected<UrlOrigin, HttpError> validate_request(const HttpRequest& request) {
    auto origin = http_url_origin(request.url);
    if (!origin) return std::unexpected(origin.error());
    if (!is_header_name_token(request.method)) return std::unexpected(HttpError{"invalid request method"});
    for (const auto& [name, value] : request.headers) {
        if (!is_header_name_token(name)) return std::unexpected(HttpError{"invalid header name"});
        if (!is_visible_ascii_value(value)) {
            // The name has passed the token check, so it can be quoted; the value is left out
            // because an HttpError never holds one.
            return std::unexpected(HttpError{"invalid value for the header " + name});
        }
    }
    return origin;
}

std::expected<HttpClient, HttpError> HttpClient::create(HttpClientOptions options) {
    http_detail::EngineSettings settings;
    settings.user_agent = std::move(options.user_agent);
    settings.connect_timeout = options.connect_timeout;
    // Proxies given by the caller replace those of the environment as a whole; the two are not
    // merged.
    settings.proxies = options.proxies ? *options.proxies : ProxySettings::from_environment();
    settings.max_redirects = options.max_redirects;
    auto engine = CurlEngine::start(std::move(settings), std::move(options.executor));
    if (!engine) return std::unexpected(engine.error());
    // With a queue of 0 the body channel would have no buffer and could take a chunk only while a
    // reader waits, so at least one slot is kept.
    return HttpClient(std::move(*engine), std::max<std::size_t>(1, options.queued_chunks));
}

std::size_t HttpClient::active_transfers() const {
    return engine_->active_transfers();
}

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
    // Nothing of *this is used after the first suspension: the client may be gone by then.
    auto engine = engine_;
    const std::size_t queued_chunks = queued_chunks_;
    auto origin = validate_request(request);
    if (!origin) co_return std::unexpected(origin.error());
    auto executor = co_await asio::this_coro::executor;
    TransferOwner owner{engine, std::make_shared<Transfer>(executor, std::move(request),
                                                           std::move(origin->scheme), queued_chunks)};
    // Submitted only once the owner holds the transfer, so every way out of the wait below is
    // covered by its destructor.
    engine->submit(owner.transfer);
    // as_tuple gives the error back as a value, so a cancelled wait and a failed exchange can be
    // told apart.
    auto [ec] = co_await owner.transfer->head_channel.async_receive(asio::as_tuple(asio::use_awaitable));
    if (is_cancellation(ec)) throw boost::system::system_error(asio::error::operation_aborted);
    if (ec) co_return std::unexpected(HttpError{owner.transfer->error_text});
    co_return HttpResponse(engine, std::move(owner.transfer));
}

HttpResponse::HttpResponse(std::shared_ptr<CurlEngine> engine, std::shared_ptr<Transfer> transfer)
    : engine_(std::move(engine)), transfer_(std::move(transfer)) {}

// Moving leaves the other response's transfer_ null, so its destructor finds nothing to abort and
// the exchange has one owner.
HttpResponse::HttpResponse(HttpResponse&& other) noexcept
    : engine_(std::move(other.engine_)),
      transfer_(std::move(other.transfer_)),
      body_done_(other.body_done_),
      end_received_(other.end_received_),
      status_after_abort_(other.status_after_abort_),
      reason_after_abort_(std::move(other.reason_after_abort_)),
      headers_after_abort_(std::move(other.headers_after_abort_)) {}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
    if (this != &other) {
        // Closes the exchange this response still holds before its pointers are overwritten;
        // afterwards nothing here could cancel it.
        abort();
        engine_ = std::move(other.engine_);
        transfer_ = std::move(other.transfer_);
        body_done_ = other.body_done_;
        end_received_ = other.end_received_;
        status_after_abort_ = other.status_after_abort_;
        reason_after_abort_ = std::move(other.reason_after_abort_);
        headers_after_abort_ = std::move(other.headers_after_abort_);
    }
    return *this;
}

HttpResponse::~HttpResponse() {
    abort();
}

std::uint16_t HttpResponse::status() const {
    // transfer_ is null after an abort and in a default-made response; the kept copy answers then.
    return transfer_ ? transfer_->status : status_after_abort_;
}

std::string_view HttpResponse::reason() const {
    // The view points into the transfer or the kept copy, so it must not be used after an abort, a
    // move or the end of this response.
    return transfer_ ? transfer_->reason : reason_after_abort_;
}

const HeaderMap& HttpResponse::headers() const {
    return transfer_ ? transfer_->headers : headers_after_abort_;
}

void HttpResponse::abort() {
    // The destructor also runs this after an explicit abort; returning here keeps the saved head
    // from being touched again.
    if (!transfer_) return;
    // The head is copied while the transfer is still held, since the steps below give it up.
    status_after_abort_ = transfer_->status;
    reason_after_abort_ = transfer_->reason;
    headers_after_abort_ = transfer_->headers;
    transfer_->body_channel.close();
    // The engine hands over the body's end only after it let go of the exchange, so a body read to its end
    // needs no cancel.
    if (!end_received_) engine_->cancel(std::move(transfer_));
    // Matters when the end was already received: the cancel is skipped then and transfer_ still
    // holds the exchange.
    transfer_.reset();
    body_done_ = true;
}

asio::awaitable<std::expected<std::optional<std::string>, HttpError>> HttpResponse::next_chunk() {
    // A body that ended, failed or was aborted gives a plain end on each later call, so a failure
    // is reported once and the caller must act on it then.
    if (body_done_ || !transfer_) co_return std::optional<std::string>{};
    auto [ec, data] = co_await transfer_->body_channel.async_receive(asio::as_tuple(asio::use_awaitable));
    if (!ec) {
        // Runs after the receive, when a slot has come free. The exchange reads and clears the
        // flag in one step, so one stall leads to one resume.
        if (transfer_->wants_room.exchange(false)) engine_->resume(transfer_);
        co_return std::optional<std::string>(std::move(data));
    }
    // Thrown before the flags are set, so a later abort still cancels the exchange.
    if (is_cancellation(ec)) throw boost::system::system_error(asio::error::operation_aborted);
    body_done_ = true;
    // Set for a failure as well as a normal end: in both cases abort has nothing left to cancel.
    end_received_ = true;
    if (ec == asio::error::eof) co_return std::optional<std::string>{};
    // A channel closed by the engine's end carries no text of its own.
    if (ec == asio::experimental::error::channel_closed)
        co_return std::unexpected(HttpError{transfer_->error_text});
    co_return std::unexpected(HttpError{std::move(data)});
}

asio::awaitable<std::expected<std::string, HttpError>> HttpResponse::read_all(std::size_t cap) {
    const auto too_large = [&] {
        // The abort saves the head, so status and headers stay readable after the refusal.
        abort();
        return std::unexpected(HttpError{"response body larger than " + std::to_string(cap) + " bytes"});
    };
    const auto announced = announced_length(headers());
    // Refuses before any of the body is read: under the default cap of 16777216 bytes, an
    // announced 20000000 ends here.
    if (announced && *announced > cap) co_return too_large();
    BodyBuffer body(announced);
    for (;;) {
        auto chunk = co_await next_chunk();
        if (!chunk) co_return std::unexpected(chunk.error());
        if (!*chunk) co_return std::move(body).take();
        // Still counted piece by piece, as the length may be unannounced or the body may grow when
        // decoded. With a cap of 10, 8 bytes held and a chunk of 3 make 11 and stop before the
        // append; exactly 10 passes.
        if (body.size() + (*chunk)->size() > cap) co_return too_large();
        body.append(**chunk);
    }
}

}  // namespace qn
