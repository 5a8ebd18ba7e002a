// One HTTP exchange as the curl thread and the response's owner share it, and the channels between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "core/http/http_types.hpp"

typedef void CURL;
struct curl_slist;

namespace qn::http_detail {

namespace asio = boost::asio;

// Signals that the final response head is there (no error) or that the exchange failed before it.
using HeadChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
// Body chunks (no error), then the end (asio::error::eof) or a failure (another error, with its text in
// place of the chunk).
using BodyChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

// One exchange, shared between the engine's strand and the coroutine that owns the response. Fields marked
// "strand" are touched only there; the published head is written there before the head signal and read by
// the owner only after it.
struct Transfer {
    Transfer(asio::any_io_executor executor, HttpRequest first_request, std::string first_scheme,
             std::size_t queue_chunks)
        : request(std::move(first_request)),
          scheme(std::move(first_scheme)),
          head_channel(executor, 1),
          body_channel(executor, queue_chunks) {}

    HttpRequest request;  // current request (a followed redirect replaces it); strand after submit
    std::string scheme;   // of the request's URL, checked: "http" or "https"; strand after submit
    int redirects_followed = 0;
    int max_redirects = 10;

    HeadChannel head_channel;
    BodyChannel body_channel;
    // Set on the strand when it could not hand over data (queue full); the owner clears it after taking a
    // chunk and then asks the engine to resume.
    std::atomic<bool> wants_room{false};

    // Published head.
    std::uint16_t status = 0;
    std::string reason;  // the status line's phrase as the server wrote it (empty when it wrote none)
    HeaderMap headers;
    std::string error_text;

    // Strand.
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[256] = {};
    int line_status = 0;
    std::string line_reason;
    HeaderMap line_headers;
    bool head_published = false;
    std::optional<std::string> redirect_location;
    std::optional<std::pair<boost::system::error_code, std::string>> pending_end;
    bool finished = false;
};

}  // namespace qn::http_detail
