/*
 * Builds the gateway's handlers by handing the shared state to gateway_router.
 */
#include "desktop/app/gateway_routes.hpp"

#include "core/gateway/gateway_router.hpp"

namespace qn {

GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state) {
    return gateway_router(state);
}

}  // namespace qn
