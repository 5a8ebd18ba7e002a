// Whether an account may take one more request now: its local limits and its provider's reported quota.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/gateway/gateway_state.hpp"
#include "core/records/account.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// Tests an account's local limits and its provider's reported quota at `now`, with the attempts still in
// flight counted, reading the ledger through `ledger` (the admission's transaction). Nothing: the account may
// be tried. A text: why not (the message that goes into the request's notes). An error: the ledger could not
// answer.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> check_local_limits(
    const GatewayState& state, LedgerTransaction& ledger, const Account& account, UtcTime now);

}  // namespace qn
