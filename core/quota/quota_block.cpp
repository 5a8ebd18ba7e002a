// A block lasts until the used-up line resets (an hour when it gives no reset), at most a day.
#include "core/quota/quota_block.hpp"

#include <algorithm>
#include <string>

#include "core/ledger/best_effort_ledger_write.hpp"
#include "core/limits/margin.hpp"
#include "core/quota/quota_format.hpp"
#include "core/time/utc_time_range.hpp"

namespace qn {
namespace {

// Lets a use that equals the margin's share count as used up despite rounding in the product.
constexpr double used_up_tolerance = 0.999999999;
// Stands in for a reset that is absent or not later than the check.
constexpr std::int64_t block_without_reset_seconds = 3'600;
constexpr std::int64_t longest_block_seconds = 86'400;

// With limit 100 and margin 0.8, 20 left means 80 used, which reaches the share and counts as used
// up; 21 left does not. Without a positive limit the margin has no effect.
bool used_up(const QuotaItem& item, double margin) {
    if (item.limit && *item.limit > 0) {
        const double limit = *item.limit;
        return limit - item.left >= margin * limit * used_up_tolerance;
    }
    return item.left <= 0;
}

// When the sum has no value, the latest representable time is used, so a block end always exists.
UtcTime later_by(UtcTime t, std::int64_t seconds) {
    return add_seconds(t, seconds).value_or(utc_time_max());
}

}  // namespace

// The lines' order decides, not how far each is used up, so the reason later written names the
// first match.
std::optional<QuotaItem> exhausted_item(std::span<const QuotaItem> items, double margin) {
    const double m = clamp_margin(margin);
    const auto found = std::ranges::find_if(
        items, [&](const QuotaItem& item) { return item.gates_free && used_up(item, m); });
    if (found == items.end()) return std::nullopt;
    return *found;
}

QuotaBlockChange apply_quota_block(Ledger& ledger, std::string_view account_id, double margin,
                                   UtcTime checked_at, std::span<const QuotaItem> items) {
    const std::optional<Block> current =
        ledger_block_of(ledger, account_id, checked_at).value_or(std::nullopt);
    const std::optional<QuotaItem> item = exhausted_item(items, margin);

    if (!item) {
        // The prefix in the reason is the only mark of who wrote a block, so one with another
        // reason is left alone here.
        if (!current || !current->reason.starts_with(quota_block_prefix)) return QuotaBlockChange::none;
        best_effort_ledger_write(ledger_block(ledger, account_id, checked_at, ""));
        return QuotaBlockChange::lifted;
    }

    // A reset already past would give a block that is over at once. Checked at 10:00, a reset at
    // 09:00 gives 11:00, and one three days away is cut to 10:00 the next day.
    const UtcTime end = item->resets_at && *item->resets_at > checked_at
                            ? *item->resets_at
                            : later_by(checked_at, block_without_reset_seconds);
    const UtcTime until = std::min(end, later_by(checked_at, longest_block_seconds));
    // This holds for a block of any origin: a longer one keeps its own end and reason, and an
    // equal one is not written again.
    if (current && current->until >= until) return QuotaBlockChange::none;

    // The text must start with the prefix, or a later call could not recognise the block and lift
    // it.
    std::string reason(quota_block_prefix);
    reason += item->label;
    reason += "只剩 ";
    reason += format_number(item->left);
    reason += unit_suffix(item->unit);
    best_effort_ledger_write(ledger_block(ledger, account_id, until, reason));
    return QuotaBlockChange::blocked;
}

}  // namespace qn
