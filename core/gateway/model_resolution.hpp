#pragma once

#include <expected>
#include <memory>
#include <span>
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
                                                                       std::string_view requested, ApiStyle style,
                                                                       RequestNeeds needs);

// Every (account, offer model) pair that can serve the offers, offer by offer and within an offer in account
// order: enabled accounts of the offer's provider whose model suffix ends the offer's model and whose own
// model list (when not empty) names it, and, for the Anthropic-style routes, that have an Anthropic address.
// Repeats are kept.
[[nodiscard]] std::vector<Candidate> collect_candidates(std::span<const Offer> offers,
                                                        const std::shared_ptr<const AccountList>& accounts,
                                                        ApiStyle style);

// Appends the candidates of `more` that `list` (with what was appended so far) does not hold yet, judged by
// account id and model.
void append_candidates(std::vector<Candidate>& list, std::vector<Candidate> more);

}  // namespace qn
