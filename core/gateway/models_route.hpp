#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/gateway/gateway_response.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/http/header_map.hpp"

namespace qn {

// The GET /v1/models handler over the shared state, for GatewayRoutes::list_models: each request reads the
// key and the accounts as they are at that moment.
[[nodiscard]] std::function<boost::asio::awaitable<GatewayResponse>(HeaderMap headers)> models_route(
    std::shared_ptr<GatewayState> state);

}  // namespace qn
