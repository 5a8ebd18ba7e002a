// The token-count route: a count request passed on to the provider of the model's first candidate.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "core/gateway/gateway_response.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/http/header_map.hpp"

namespace qn {

// POST /v1/messages/count_tokens: asks the provider of the first candidate for the requested model and
// relays its answer as it is (status, content type and body). Not an attempt: no admission, no ledger
// row, no block, no fail-over. Errors in the Anthropic shape.
asio::awaitable<GatewayResponse> count_tokens(std::shared_ptr<GatewayState> state, HeaderMap headers,
                                              std::string body);

// The forwarding half, once the candidate is known (from an Anthropic-style resolution, so its account has
// an Anthropic address): `body` is the client's parsed body (null when it was no JSON).
asio::awaitable<GatewayResponse> forward_token_count(const GatewayState& state, const Candidate& candidate,
                                                     const nlohmann::json& body);

}  // namespace qn
