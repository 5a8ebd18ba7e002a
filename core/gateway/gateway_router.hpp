#pragma once

#include <memory>

#include "core/gateway/gateway_server.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/gateway/upstream_forwarding.hpp"

namespace qn {

// The gateway's handlers over the shared state: the model list, the two proxies and the token-count
// forwarder. `refresh_quota` is called for the account whose answer a proxy relays (the quota probe's
// entry); left empty, no probe starts from the gateway.
GatewayRoutes gateway_router(std::shared_ptr<GatewayState> state, QuotaRefreshHook refresh_quota = {});

}  // namespace qn
