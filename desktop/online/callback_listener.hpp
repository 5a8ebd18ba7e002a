// Waiting for a browser sign-in to come back to a one-time path on a loopback listener.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/online/form_urlencoded.hpp"

namespace qn {

// How long a browser flow waits for its redirect.
inline constexpr std::chrono::seconds callback_wait_limit{600};

// Error of a wait whose deadline passed.
inline constexpr std::string_view callback_timeout_text = "等待授权超时";

// A new unguessable callback path: "/callback/" and 18 secure random bytes in base64url (24 characters).
[[nodiscard]] std::string callback_path();

// The 24-character random part of a callback path.
[[nodiscard]] std::string_view callback_nonce(std::string_view path);

// A listener on 127.0.0.1 with a port the system chooses; the error is the socket error's display text.
[[nodiscard]] std::expected<boost::asio::ip::tcp::acceptor, std::string> bind_loopback_listener(
    const boost::asio::any_io_executor& executor);

// What one read of a callback connection asks for: the request target's path and query. The target is the
// second word of the first line ("/" when there is none).
struct CallbackRequest {
    std::string route;
    QueryPairs query;
};
[[nodiscard]] CallbackRequest read_callback_request(std::string_view bytes);

// Serves the listener's connections side by side, one read of at most 8192 bytes each, until a request
// for `path` arrives: that one is answered with a small page saying the browser may be closed, and its
// query pairs are returned. Requests for other paths (and empty or partial ones) are answered 404 and the
// wait goes on; a connection that sends nothing holds up no other. Fails with the socket error's text when
// accepting or reading fails, and with "等待授权超时" once `limit` has passed. The listener and every
// connection still open are closed when the wait ends, whichever way.
boost::asio::awaitable<std::expected<QueryPairs, std::string>> wait_for_callback(
    boost::asio::ip::tcp::acceptor listener, std::string path, std::chrono::steady_clock::duration limit);

}  // namespace qn
