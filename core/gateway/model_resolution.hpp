// Which accounts, with which upstream model, may serve a requested model name, and in what order to try them.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/gateway/api_style.hpp"
#include "core/gateway/candidate.hpp"
#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/records/account.hpp"
#include "core/records/model_directory.hpp"

namespace qn {

[[nodiscard]] RequestNeeds request_needs(const nlohmann::json& body);

// The accounts to try for a requested model, in the order to try them; never empty on success. "auto" gives
// the same shared list to every request until the accounts or the directory change.
[[nodiscard]] std::expected<CandidateList, GatewayError> resolve_model(const GatewayState& state,
                                                                       std::string_view requested,
                                                                       ApiStyle style, RequestNeeds needs);

}  // namespace qn
