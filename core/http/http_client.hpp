// The program's outbound HTTP client, and the answers it hands back to be read whole or piece by piece.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/http/header_map.hpp"
#include "core/http/http_types.hpp"
#include "core/http/proxy_settings.hpp"
#include "core/http/redirect_policy.hpp"

namespace qn {

namespace asio = boost::asio;

namespace http_detail {
class CurlEngine;
struct Transfer;
}  // namespace http_detail

// Default cap for bodies read whole from outside.
inline constexpr std::size_t default_body_cap = 16 * 1024 * 1024;

struct HttpClientOptions {
    std::string user_agent;  // empty: no User-Agent header
    std::chrono::milliseconds connect_timeout{10'000};
    std::optional<ProxySettings> proxies;  // none: read from the environment at creation
    int max_redirects = 10;                // 0: redirect answers are handed back as they are
    std::size_t queued_chunks = 8;         // body chunks buffered before the upstream is paused
    // Where curl's work runs (on a strand of it): best the executor of the coroutines that send, so that
    // nothing crosses threads. None: on a thread of the client's own.
    std::optional<asio::any_io_executor> executor;
};

// The final answer to a request, with the body still unread. Read it in exactly one way: read_all, or
// next_chunk until the end, or drop it (abort or destruction closes the exchange). Move-only; use it from
// one coroutine at a time.
class HttpResponse {
public:
    HttpResponse() = default;  // an empty response: status 0, no headers, no body
    HttpResponse(HttpResponse&& other) noexcept;
    HttpResponse& operator=(HttpResponse&& other) noexcept;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;
    ~HttpResponse();

    [[nodiscard]] std::uint16_t status() const;
    // The status line's phrase as the server wrote it ("Key Rejected" in "401 Key Rejected"), trimmed, not
    // necessarily UTF-8; empty when it wrote none.
    [[nodiscard]] std::string_view reason() const;
    [[nodiscard]] const HeaderMap& headers() const;

    // The whole body; a failure, or a body longer than `cap` bytes (the exchange is then aborted, at once
    // when the head announced such a length). Reading n bytes takes about n bytes of memory.
    asio::awaitable<std::expected<std::string, HttpError>> read_all(std::size_t cap = default_body_cap);

    // The next piece of the body, or nothing at its end. The upstream is paused while the pieces that
    // were not taken fill the queue. A cancelled wait throws boost::system::system_error.
    asio::awaitable<std::expected<std::optional<std::string>, HttpError>> next_chunk();

    // Drops the rest of the body and closes the exchange.
    void abort();

private:
    friend class HttpClient;
    HttpResponse(std::shared_ptr<http_detail::CurlEngine> engine,
                 std::shared_ptr<http_detail::Transfer> transfer);

    std::shared_ptr<http_detail::CurlEngine> engine_;
    std::shared_ptr<http_detail::Transfer> transfer_;
    bool body_done_ = false;
    bool end_received_ = false;  // the body's end (or its failure) came from the engine
    // Kept when the exchange is dropped, so the head stays readable.
    std::uint16_t status_after_abort_ = 0;
    std::string reason_after_abort_;
    HeaderMap headers_after_abort_;
};

// The outbound HTTP/1.1 client: libcurl's multi interface on a strand of the executor it is given (or of a
// thread of its own), with a shared connection pool. Copies share that pool; thread-safe. Verified TLS, 10 s
// connect time-out, no total time-out unless a request sets one, no User-Agent unless the options name one,
// proxies from the environment, no Accept-Encoding (a compressed answer is decoded all the same), an empty
// Expect, redirects followed (at most 10; only http and https; never from https to http; Authorization and
// x-api-key are dropped when the origin changes). A header value that is not visible ASCII, or a URL that is
// not http or https, is refused as a transport failure before anything is sent.
class HttpClient {
public:
    static std::expected<HttpClient, HttpError> create(HttpClientOptions options = {});

    // Sends the request and waits for the final answer head. Cancelling the awaiting coroutine removes
    // the exchange.
    asio::awaitable<std::expected<HttpResponse, HttpError>> send(HttpRequest request) const;

    // Exchanges the engine still drives (for tests).
    [[nodiscard]] std::size_t active_transfers() const;

private:
    explicit HttpClient(std::shared_ptr<http_detail::CurlEngine> engine, std::size_t queued_chunks)
        : engine_(std::move(engine)), queued_chunks_(queued_chunks) {}
    std::shared_ptr<http_detail::CurlEngine> engine_;
    std::size_t queued_chunks_;
};

// Checks a request before it is sent: an http or https URL, header names that are tokens, header values
// of visible ASCII only. Gives the URL's origin.
std::expected<UrlOrigin, HttpError> validate_request(const HttpRequest& request);

}  // namespace qn
