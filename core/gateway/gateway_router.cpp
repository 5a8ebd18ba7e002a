#include "core/gateway/gateway_router.hpp"

#include "core/gateway/local_key.hpp"

namespace qn {

bool check_local_key(const GatewayState& state, const HeaderMap& headers) {
    return check_local_key(state.local_key(), headers);
}

std::vector<ModelAccounts> list_models(const GatewayState& state) { return list_models(*state.accounts()); }

GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state) {
    GatewayRoutes routes = unavailable_gateway_routes();
    routes.list_models = [state](HeaderMap headers) -> asio::awaitable<GatewayResponse> {
        const std::string key = state->local_key();
        const auto accounts = state->accounts();
        co_return list_models_response(key, headers, *accounts);
    };
    return routes;
}

}  // namespace qn
