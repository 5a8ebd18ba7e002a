// The GET /v1/models handler: a coroutine of its own per request, holding its inputs by value.
#include "core/gateway/models_route.hpp"

#include "core/gateway/model_list.hpp"

namespace qn {

namespace {

// A coroutine of its own with its inputs by value: the handler's lambda may be gone before it is resumed.
boost::asio::awaitable<GatewayResponse> answer_models(std::shared_ptr<GatewayState> state,
                                                      HeaderMap headers) {
    co_return list_models_response(*state, headers);
}

}  // namespace

std::function<boost::asio::awaitable<GatewayResponse>(HeaderMap headers)> models_route(
    std::shared_ptr<GatewayState> state) {
    return [state = std::move(state)](HeaderMap headers) { return answer_models(state, std::move(headers)); };
}

}  // namespace qn
