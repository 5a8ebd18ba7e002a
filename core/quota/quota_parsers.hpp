// Reading a known provider's quota reply into quota lines; the parser is chosen by provider id.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/quota/quota_check.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// Turns one provider's quota reply into quota lines (never an empty list), or the text naming what is
// missing.
using QuotaParser = std::expected<std::vector<QuotaItem>, std::string> (*)(const nlohmann::json& reply,
                                                                           UtcTime now);

// The parser of a provider id ("dahl", "synap", "openrouter", "bazaarlink", "zerolimitai", "pollinations",
// "vercel-ai-gateway"; matched exactly), or nullptr when the provider has no known quota reply.
[[nodiscard]] QuotaParser quota_parser_for(std::string_view provider_id);

// 00:00 UTC of the day after `t`'s UTC date.
[[nodiscard]] UtcTime next_utc_midnight(UtcTime t);

}  // namespace qn
