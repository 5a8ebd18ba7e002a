// Sockets are made with SOCK_CLOEXEC and accepted with accept4, as Asio's own calls cannot set the flag.
#include "core/net/loopback_listener.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qn {

using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Must run directly after the failed system call, before anything else can overwrite errno.
error_code last_socket_error() {
    return error_code(errno, boost::system::system_category());
}

}  // namespace

// The steps run in a fixed order, and each is skipped once an earlier one has set `ec`, so the
// first error is the one returned.
std::expected<tcp::acceptor, error_code> open_loopback_listener(const asio::any_io_executor& executor,
                                                                std::uint16_t port, bool reuse_address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last_socket_error());
    tcp::acceptor acceptor(executor);
    error_code ec;
    acceptor.assign(tcp::v4(), fd, ec);
    // The acceptor owns the descriptor only after a successful assign, so here it is closed by
    // hand. On later errors the acceptor's destructor closes it.
    if (ec) {
        ::close(fd);
        return std::unexpected(ec);
    }
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    // Has to come before bind, since address reuse is decided when the port is bound.
    if (reuse_address) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // Accepting below takes connections without blocking: the readiness a wait reports may be gone by then.
    if (!ec) acceptor.native_non_blocking(true, ec);
    if (ec) return std::unexpected(ec);
    return acceptor;
}

std::expected<BoundListener, error_code> bind_gateway_listener(const asio::any_io_executor& executor,
                                                               std::uint16_t port) {
    auto acceptor = open_loopback_listener(executor, port, true);
    if (!acceptor) return std::unexpected(acceptor.error());
    error_code ec;
    // Asked of the system after binding, because with port 0 the requested endpoint does not tell
    // the real port.
    const tcp::endpoint bound = acceptor->local_endpoint(ec);
    if (ec) return std::unexpected(ec);
    return BoundListener{std::move(*acceptor), bound};
}

// The listener is held by reference across suspensions, so it must outlive the coroutine; the
// executor is taken by value.
asio::awaitable<std::tuple<error_code, tcp::socket>> accept_connection(tcp::acceptor& listener,
                                                                       asio::any_io_executor executor) {
    tcp::socket socket(std::move(executor));
    for (;;) {
        // as_tuple delivers a failed or cancelled wait as a value instead of an exception, so it
        // reaches the caller in the returned tuple.
        auto [wait_error] =
            co_await listener.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
        if (wait_error) co_return std::tuple{wait_error, std::move(socket)};
        // accept4 sets close-on-exec in the same step; Asio's own accept cannot.
        const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern one connection or one interrupted call, not the listener, so it
            // waits again. Others, such as running out of descriptors, go to the caller with a
            // socket that was never opened.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            co_return std::tuple{last_socket_error(), std::move(socket)};
        }
        error_code ec;
        socket.assign(tcp::v4(), fd, ec);
        // Until assign succeeds the socket does not own the descriptor, so it would leak without
        // this close.
        if (ec) ::close(fd);
        co_return std::tuple{ec, std::move(socket)};
    }
}

}  // namespace qn
