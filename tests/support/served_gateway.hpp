// The gateway server on a free loopback port, for tests, benchmarks and the client harness to talk to.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>

#include "core/gateway/gateway_server.hpp"
#include "core/runtime/runtime.hpp"

namespace qn::test {

// The gateway server on a free loopback port, serving the given routes on the runtime until stopped or
// destroyed. Tests, benchmarks and the client harness talk to it as a user's tool would.
class ServedGateway {
public:
    ServedGateway(Runtime& runtime, GatewayRoutes routes);
    ~ServedGateway();
    ServedGateway(const ServedGateway&) = delete;
    ServedGateway& operator=(const ServedGateway&) = delete;

    // The port, or 0 when no listener could be bound (listen_error() says why).
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] const std::string& listen_error() const { return listen_error_; }

    // Cancels the server and waits for it to end: what serving returned, or nothing when it did not end
    // within the time (or was already stopped).
    std::optional<std::optional<std::string>> stop(std::chrono::milliseconds wait = std::chrono::seconds(5));

private:
    // The server's coroutine and its stop signal share one strand: a signal is not safe across threads.
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    boost::asio::cancellation_signal stop_;
    std::future<std::optional<std::string>> served_;
    std::uint16_t port_ = 0;
    std::string listen_error_;
};

}  // namespace qn::test
