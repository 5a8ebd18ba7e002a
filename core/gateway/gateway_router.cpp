#include "core/gateway/gateway_router.hpp"

#include "core/gateway/local_key.hpp"
#include "core/gateway/models_route.hpp"
#include "core/gateway/token_count_forwarder.hpp"

namespace qn {

bool check_local_key(const GatewayState& state, const HeaderMap& headers) {
    return check_local_key(state.local_key(), headers);
}

GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state, QuotaRefreshHook refresh_quota) {
    const ProxyContext context{state, std::move(refresh_quota)};
    GatewayRoutes routes;
    routes.list_models = models_route(state);
    routes.messages = [context](HeaderMap headers, std::string body) {
        return proxy_anthropic(context, std::move(headers), std::move(body));
    };
    routes.count_tokens = [state](HeaderMap headers, std::string body) {
        return count_tokens(state, std::move(headers), std::move(body));
    };
    routes.openai_proxy = [context](std::string path, HeaderMap headers, std::string body) {
        return proxy_openai(context, std::move(path), std::move(headers), std::move(body));
    };
    return routes;
}

}  // namespace qn
