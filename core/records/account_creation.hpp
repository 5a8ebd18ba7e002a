// Making a new account from its provider's catalog record, and bringing a stored one up to date with it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/catalog/catalog.hpp"
#include "core/records/account.hpp"

namespace qn {

// A new account at `provider`, everything but its key taken from the provider's record: label, base address
// (the user's `base_url` when given, after it passed the base address check against the provider's own, else
// the provider's; trailing "/" removed), limits derived from the quotas and `margin`, the quota headers and
// address of its onboarding, and the ":free" model suffix when its free-model rule names it. Fails with the
// refusal text when the provider offers no API, the id may not name an account, or the address is refused.
// Has no side effects.
[[nodiscard]] std::expected<Account, std::string> new_account(std::string_view id, const Provider& provider,
                                                              const std::optional<std::string>& base_url,
                                                              double margin);

// Re-derives what a stored account takes from its provider: the limits (with the account's own margin), the
// quota headers and the quota address. Every other field keeps its stored value. Returns whether anything
// differed.
bool resync_account(Account& account, const Provider& provider);

}  // namespace qn
