// Blocking an account when its provider's quota report shows free use used up, and lifting that block again.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/ledger/ledger.hpp"
#include "core/quota/quota_check.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// Every block reason the quota probe writes begins with this; the probe lifts only such blocks.
inline constexpr std::string_view quota_block_prefix = "平台额度接口显示";

// The first line that gates free use and is used up once the account's `margin` (clamped to 0.05..1) is
// kept back: with a positive limit, when the use reaches margin × limit (within a rounding tolerance);
// otherwise when nothing is left.
[[nodiscard]] std::optional<QuotaItem> exhausted_item(std::span<const QuotaItem> items, double margin);

// What a probe's lines at `checked_at` did to the account's block.
enum class QuotaBlockChange { none, blocked, lifted };

// Applies a successful probe's lines to the account's block. A used-up line blocks the account until its
// reset (an hour when it gives none later than `checked_at`), at most a day, unless the current block already
// lasts that long; with no used-up line, a block the probe wrote earlier is ended at `checked_at`, and blocks
// of other origins stay. Ledger errors count as no block when reading and are ignored when writing.
QuotaBlockChange apply_quota_block(Ledger& ledger, std::string_view account_id, double margin,
                                   UtcTime checked_at, std::span<const QuotaItem> items);

}  // namespace qn
