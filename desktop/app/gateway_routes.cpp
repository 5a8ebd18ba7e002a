#include "desktop/app/gateway_routes.hpp"

#include "core/gateway/models_route.hpp"

namespace qn {

GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state) {
    // The forwarding routes answer 503 until the proxies are wired in; the model list is served already.
    auto routes = unavailable_gateway_routes();
    routes.list_models = models_route(state);
    return routes;
}

}  // namespace qn
