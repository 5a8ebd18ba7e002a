// The directory entries the enabled accounts can serve, each with those accounts, for the integration page.
#pragma once

#include <vector>

#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_list.hpp"

namespace qn {

// For each directory entry, in directory order, its display name and the enabled accounts that would serve
// it on the OpenAI-style routes (each once, in the order resolution would try them); entries no account
// serves are left out.
[[nodiscard]] std::vector<ModelAccounts> routed_models(const GatewayState& state);

}  // namespace qn
