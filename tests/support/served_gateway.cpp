// Starting the gateway server on a free loopback port, and stopping it by a cancellation on its strand.
#include "tests/support/served_gateway.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "core/net/loopback_listener.hpp"

namespace qn::test {

ServedGateway::ServedGateway(Runtime& runtime, GatewayRoutes routes)
    : strand_(boost::asio::make_strand(runtime.executor())) {
    auto listener = bind_gateway_listener(runtime.executor(), 0);
    if (!listener) {
        listen_error_ = listener.error().message();
        return;
    }
    port_ = listener->address.port();
    served_ =
        boost::asio::co_spawn(strand_, serve_gateway(std::move(listener->acceptor), std::move(routes)),
                              boost::asio::bind_cancellation_slot(stop_.slot(), boost::asio::use_future));
}

ServedGateway::~ServedGateway() {
    (void)stop();
}

std::optional<std::optional<std::string>> ServedGateway::stop(std::chrono::milliseconds wait) {
    if (!served_.valid()) return std::nullopt;
    boost::asio::post(strand_, [this] { stop_.emit(boost::asio::cancellation_type::terminal); });
    if (served_.wait_for(wait) != std::future_status::ready) return std::nullopt;
    try {
        return served_.get();
    } catch (const std::exception&) {  // the server's task was dropped before it could answer
        return std::nullopt;
    }
}

}  // namespace qn::test
