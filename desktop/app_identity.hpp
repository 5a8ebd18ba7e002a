// The application's reverse-domain identifier, which names its data folder.
#pragma once

#include <algorithm>
#include <string_view>

namespace qn {

// The application's reverse-domain identifier. It names the per-user data folder, so changing it moves
// every file of the program (accounts, settings, ledger) out of sight.
inline constexpr std::string_view app_identifier = "app.rariruzadidav.quotadesk";

static_assert(app_identifier.size() == 27);
static_assert(std::ranges::all_of(app_identifier, [](char c) { return (c >= 'a' && c <= 'z') || c == '.'; }));

}  // namespace qn
