#include "core/gateway/gateway_router.hpp"

#include "core/gateway/local_key.hpp"
#include "core/gateway/models_route.hpp"

namespace qn {

bool check_local_key(const GatewayState& state, const HeaderMap& headers) {
    return check_local_key(state.local_key(), headers);
}

GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state) {
    GatewayRoutes routes = unavailable_gateway_routes();
    routes.list_models = models_route(std::move(state));
    return routes;
}

}  // namespace qn
