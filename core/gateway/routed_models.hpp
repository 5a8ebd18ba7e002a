#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_list.hpp"
#include "core/records/account.hpp"
#include "core/records/model_directory.hpp"

namespace qn {

// For each directory entry, in directory order, its display name and the enabled accounts that would serve
// it on the OpenAI-style routes (each once, in the order resolution would try them); entries no account
// serves are left out.
[[nodiscard]] std::vector<ModelAccounts> routed_models(const GatewayState& state);

// The entry's row, or nothing when no account serves it.
[[nodiscard]] std::optional<ModelAccounts> model_accounts_for_entry(const ModelEntry& entry,
                                                                    std::span<const Account> accounts);

}  // namespace qn
