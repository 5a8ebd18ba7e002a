#include "desktop/app/gateway_routes.hpp"

#include "core/gateway/model_list.hpp"

namespace qn {

GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state) {
    // The forwarding routes answer 503 until the proxies are wired in; the model list is served already.
    auto routes = unavailable_gateway_routes();
    routes.list_models = [state](HeaderMap headers) -> asio::awaitable<GatewayResponse> {
        const auto accounts = state->accounts();
        co_return list_models_response(state->local_key(), headers, *accounts);
    };
    return routes;
}

}  // namespace qn
