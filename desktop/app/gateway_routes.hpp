#pragma once

#include <memory>

#include "core/gateway/gateway_server.hpp"
#include "core/gateway/gateway_state.hpp"

namespace qn {

// The handlers the program's gateway serves over its shared state.
GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state);

}  // namespace qn
