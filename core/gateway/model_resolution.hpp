#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/records/account.hpp"

namespace qn {

// What a request asks of a model beyond its name.
struct RequestNeeds {
    bool tools = false;
    bool image = false;
};

// One account to try for a request: a copy of the account as it was when the request was resolved, and
// the model name to send upstream.
struct Candidate {
    Account account;
    std::string model;
};

[[nodiscard]] RequestNeeds request_needs(const nlohmann::json& body);

// The accounts to try for a requested model, in the order to try them; never empty on success.
[[nodiscard]] std::expected<std::vector<Candidate>, GatewayError> resolve_model(const GatewayState& state,
                                                                                std::string_view requested,
                                                                                bool anthropic,
                                                                                RequestNeeds needs);

}  // namespace qn
