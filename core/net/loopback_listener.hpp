// Listening on 127.0.0.1 and accepting connections, every descriptor close-on-exec from its first moment.
#pragma once

#include <cstdint>
#include <expected>
#include <tuple>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace qn {

namespace asio = boost::asio;

// Listeners and the connections they accept are opened close-on-exec from their first moment: the web
// view starts child processes at any time, and a child that inherited a listener would keep its port bound
// (and connections to it unanswered) for as long as it lives.

// A listener on 127.0.0.1 (port 0 picks a free port). `reuse_address` lets a restart bind a port whose
// previous connections are still closing.
std::expected<asio::ip::tcp::acceptor, boost::system::error_code> open_loopback_listener(
    const asio::any_io_executor& executor, std::uint16_t port, bool reuse_address);

// A listener with the address it is bound to (for port 0, the port the system picked).
struct BoundListener {
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::endpoint address;
};

// The gateway's listener on 127.0.0.1:port (port 0 picks a free port). The address is reused, so that a
// restarted gateway can bind its port while the previous server's connections are still closing. The
// program, its tests and its benchmarks all listen through this.
std::expected<BoundListener, boost::system::error_code> bind_gateway_listener(
    const asio::any_io_executor& executor, std::uint16_t port);

// Waits for the next connection and accepts it close-on-exec; the socket runs on `executor`. A connection
// that was reset before it could be taken is skipped. Cancelling the wait ends it with operation_aborted.
asio::awaitable<std::tuple<boost::system::error_code, asio::ip::tcp::socket>> accept_connection(
    asio::ip::tcp::acceptor& listener, asio::any_io_executor executor);

}  // namespace qn
