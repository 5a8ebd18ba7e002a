// Plain blocking talk with a loopback listener for the online tests: one exchange as a browser would make it,
// and whether a port accepts connections.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace qn::test {

// One blocking exchange with a listener on 127.0.0.1, the way a browser (or a probe) would talk to it:
// writes `bytes` (closing the sending side afterwards when `finish` is set) and returns everything the
// listener answers until it closes the connection (nothing when no listener is there).
inline std::string loopback_exchange(std::uint16_t port, const std::string& bytes, bool finish = false) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
    if (error) return {};
    if (!bytes.empty()) boost::asio::write(socket, boost::asio::buffer(bytes), error);
    if (finish) socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    std::string answer;
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    return answer;
}

// Whether something accepts connections on the port.
inline bool loopback_port_open(std::uint16_t port) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
    return !error;
}

}  // namespace qn::test
