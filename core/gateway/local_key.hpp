// The check of the local key a client must present to the gateway, and the texts of its refusals.
#pragma once

#include <string_view>

#include "core/http/header_map.hpp"

namespace qn {

// Refusal texts of a failed local key check (status 401, code invalid_api_key).
inline constexpr std::string_view local_key_refusal =
    "本机入口的 API Key 不对，请在Rariruzadidav“接入工具”页复制";
inline constexpr std::string_view count_tokens_key_refusal = "本机入口的 API Key 不对";

// True when the request presents the configured local key: the first Authorization header as
// "Bearer <key>" or "bearer <key>", or else the first x-api-key header, each value of visible ASCII and
// tabs only and trimmed of blanks and tabs. An empty configured key refuses everything. The comparison
// takes the same time whatever the presented text.
bool check_local_key(std::string_view configured_key, const HeaderMap& headers);

}  // namespace qn
