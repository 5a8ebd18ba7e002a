// Adding an account from a pasted key: the provider's record, a new id, the key stored, the list saved.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/account.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Margin of every account the user adds.
inline constexpr double new_account_margin = 0.9;

// Turns a key the user typed into a new account of a catalog provider: the key trimmed ("Key 为空" when
// nothing is left), the provider copied out of the catalog ("目录里没有 {id}"), the next free id chosen, the
// account built (a blank base address counts as none), the key stored under the id, the account appended and
// the whole list saved. Nothing is stored when building the account or storing the key fails; when only the
// save fails the account stays in memory with its key stored. Two creations never get the same id.
[[nodiscard]] std::expected<Account, std::string> create_account(AppState& state,
                                                                 std::string_view provider_id,
                                                                 std::string_view key,
                                                                 const std::optional<std::string>& base_url);

}  // namespace qn
