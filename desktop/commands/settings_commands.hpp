// The settings command that replaces the local key clients present to the gateway, and the shortest key.
#pragma once

#include <optional>
#include <string>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// Shortest local key accepted, in UTF-8 bytes.
inline constexpr std::size_t min_local_key_bytes = 8;

// Replaces the local key (a new generated one when `key` is none or blank after trimming), saves it and
// hands it to the gateway. Reply: the gateway information with the new key.
CommandResult set_api_key(AppState& state, const std::optional<std::string>& key);

}  // namespace qn
