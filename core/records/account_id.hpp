// Which ids may name an account, and the id a new account at a provider gets.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/records/account.hpp"

namespace qn {

// The credential-store user under which the program keeps its own session token; never an account id.
inline constexpr std::string_view reserved_credential_user = "__qn_session__";

// Whether `id` may name an account: visible ASCII only (no control character, non-ASCII character or blank),
// no "/", and not the reserved credential user. Gives the refusal text otherwise.
[[nodiscard]] std::expected<void, std::string> check_account_id(std::string_view id);

// The id for one more account at the provider: the provider id itself while no account has it, else the
// provider id with the first free number from 2 on ("p-2", "p-3", ...), numbers of removed accounts included.
[[nodiscard]] std::string new_account_id(std::string_view provider_id, std::span<const Account> accounts);

}  // namespace qn
