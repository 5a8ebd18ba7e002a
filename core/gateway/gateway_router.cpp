// The route table's handlers and the 401 each route gives a request without the local key.
#include "core/gateway/gateway_router.hpp"

#include "core/gateway/error_reply.hpp"
#include "core/gateway/local_key.hpp"
#include "core/gateway/model_list.hpp"
#include "core/gateway/token_count_forwarder.hpp"

namespace qn {

namespace {

// The refusal a route's handler gives a request without the local key.
GatewayResponse local_key_refusal_reply(Route route) {
    // Both Anthropic-style routes differ only in the message, as anthropic_error leaves the code
    // out of the body; any other route gets the OpenAI shape, code included.
    switch (route) {
        case Route::messages:
            return anthropic_error({401, "invalid_api_key", std::string(local_key_refusal)});
        case Route::count_tokens:
            return anthropic_error({401, "invalid_api_key", std::string(count_tokens_key_refusal)});
        default: return openai_error({401, "invalid_api_key", std::string(local_key_refusal)});
    }
}

}  // namespace

// Fetches the key on each call, so a key changed in the state applies from the next request
// without rebuilding the routes.
bool check_local_key(const GatewayState& state, const HeaderMap& headers) {
    return check_local_key(state.local_key(), headers);
}

GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state, QuotaRefreshHook refresh_quota) {
    // The state is copied here, not moved, because the handlers below still capture it. Their
    // shared pointers keep it alive for as long as the route table or a copy of it exists.
    const ProxyContext context{state, std::move(refresh_quota)};
    GatewayRoutes routes;
    routes.list_models = models_route(state);
    routes.messages = [context](HeaderMap headers, std::string body) {
        return proxy_anthropic(context, std::move(headers), std::move(body));
    };
    // Takes the state alone, so the quota refresh hook is not handed to token counting.
    routes.count_tokens = [state](HeaderMap headers, std::string body) {
        return count_tokens(state, std::move(headers), std::move(body));
    };
    routes.openai_proxy = [context](std::string path, HeaderMap headers, std::string body) {
        return proxy_openai(context, std::move(path), std::move(headers), std::move(body));
    };
    // An empty result lets the request go on to its body; a reply refuses it from the head.
    routes.refuse_before_body = [state](Route route,
                                        const HeaderMap& headers) -> std::optional<GatewayResponse> {
        if (check_local_key(*state, headers)) return std::nullopt;
        return local_key_refusal_reply(route);
    };
    return routes;
}

}  // namespace qn
