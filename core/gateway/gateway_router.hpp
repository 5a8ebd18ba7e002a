// Wires each gateway route to its handler over the shared state; the local key is checked before the body.
#pragma once

#include <memory>

#include "core/gateway/gateway_server.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/gateway/upstream_forwarding.hpp"
#include "core/http/header_map.hpp"
#include "core/quota/quota_probe.hpp"

namespace qn {

// The local key check against the state's current key (copied out under its read lock).
bool check_local_key(const GatewayState& state, const HeaderMap& headers);

// The route table with the state attached to every route: the model list, the two proxies and the
// token-count forwarder. A model request without the local key is refused from its head alone, before its
// body is read. `refresh_quota` is called for the account whose answer a proxy relays; by default
// it is the quota probe's spawn_quota_refresh (tests pass their own to watch it).
GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state,
                             QuotaRefreshHook refresh_quota = spawn_quota_refresh);

}  // namespace qn
