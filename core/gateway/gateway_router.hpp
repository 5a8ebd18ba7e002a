#pragma once

#include <memory>

#include "core/gateway/gateway_server.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/http/header_map.hpp"

namespace qn {

// The local key check against the state's current key (copied out under its read lock).
bool check_local_key(const GatewayState& state, const HeaderMap& headers);

// The route table with the state attached to every route. GET /v1/models is served from the state; the
// model routes (messages, token counts, the OpenAI-style catch-all) answer 503 until their handlers are
// wired in.
GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state);

}  // namespace qn
