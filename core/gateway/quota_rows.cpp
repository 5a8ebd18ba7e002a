// The fresh, gating lines of an account's cached quota result, and which local limits they stand in for.
#include "core/gateway/quota_rows.hpp"

#include <algorithm>

namespace qn {

// Turns a cached probe result into rows and decides which local limits those rows replace. A
// missing, failed or stale result gives no rows, and with no rows limit_counts lets every limit
// count, so admission is then left with the local limits alone.
std::vector<QuotaRow> quota_snapshot_rows(const GatewayState& state, const Account& account, UtcTime now) {
    const std::optional<QuotaCheck> check = state.quota_check(account.id);
    if (!check || check->error) return {};
    const UtcTime fresh_until{check->checked_at.seconds + quota_snapshot_freshness, check->checked_at.nanos};
    if (now > fresh_until) return {};

    std::vector<QuotaRow> rows;
    for (const QuotaItem& item : check->items) {
        // The item is gone at the very second it resets, since its `left` belongs to the window
        // that just ended.
        if (!item.gates_free || (item.resets_at && *item.resets_at <= now)) continue;
        Unit kind = Unit::requests;
        if (item.unit == "tokens") {
            kind = Unit::tokens;
        } else if (item.unit != "requests") {
            continue;
        }
        rows.push_back(
            {item.label, item.unit, kind, item.left, item.limit, item.resets_at, check->checked_at});
    }
    return rows;
}

bool limit_counts(const Limit& limit, std::span<const QuotaRow> rows) {
    if (std::holds_alternative<Window::Rolling>(limit.window.kind)) return true;
    // With only a tokens row present, a calendar limit on requests still counts.
    return std::ranges::none_of(rows, [&](const QuotaRow& row) { return row.kind == limit.unit; });
}

}  // namespace qn
