// Whether an account may take one more request under its local limits and its provider's reported quota.
#include "core/gateway/admission.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/gateway/quota_rows.hpp"
#include "core/ledger/ledger.hpp"
#include "core/limits/limit_window.hpp"
#include "core/limits/margin.hpp"
#include "core/quota/quota_format.hpp"
#include "core/time/local_time_text.hpp"

namespace qn {

namespace {

using Refusal = std::expected<std::optional<std::string>, std::string>;

// A limit's cap as the user set it: the shortest text that reads back as the same number, without an
// exponent ("100", "2.5").
std::string cap_text(double cap) {
    if (std::isnan(cap)) return "NaN";
    if (std::isinf(cap)) return cap > 0 ? "inf" : "-inf";
    char text[400];  // room for the longest fixed form of a double
    const auto written = std::to_chars(text, text + sizeof text, cap, std::chars_format::fixed);
    return {text, written.ptr};
}

// "，MM-DD HH:MM 重置" in local time, or nothing when the reset time is not known.
std::string reset_suffix(const std::optional<UtcTime>& reset) {
    if (!reset) return {};
    return "，" + local_time_text(*reset, "%m-%d %H:%M") + " 重置";
}

// Whether `used` plus the tokens the requests still in flight are expected to take reaches `allowed`.
bool tokens_reached(const PendingStats& stats, double used, double allowed) {
    if (stats.average_tokens)
        return used + static_cast<double>(stats.pending) * *stats.average_tokens >= allowed;
    return used >= allowed;
}

Refusal check_limit(LedgerTransaction& ledger, const Account& account, const Limit& limit, UtcTime now) {
    const UtcTime start = window_start(limit.window, now, account.added_at);
    auto counts = ledger.window_counts(account.id, start);
    if (!counts) return std::unexpected(std::move(counts.error()));
    const std::int64_t used = limit.unit == Unit::tokens ? counts->usage.tokens : counts->usage.requests;
    const double used_value = static_cast<double>(used);
    const bool hit = limit.unit == Unit::requests ? used_value + 1 > limit.cap
                                                  : tokens_reached(counts->pending, used_value, limit.cap);
    if (!hit) return std::nullopt;
    return "已用到本地上限 " + std::to_string(used) + "/" + cap_text(limit.cap) + "（" + limit.label + "）" +
           reset_suffix(next_reset(limit.window, now, account.added_at));
}

Refusal check_row(LedgerTransaction& ledger, const Account& account, const QuotaRow& row) {
    auto counts = ledger.window_counts(account.id, row.checked_at);
    if (!counts) return std::unexpected(std::move(counts.error()));
    const double own =
        static_cast<double>(row.kind == Unit::tokens ? counts->usage.tokens : counts->usage.requests);
    const double remaining = row.left - own;
    const double margin = clamp_margin(account.margin);

    double allowed = 0;
    double used = -remaining;
    if (row.limit && *row.limit > 0) {
        allowed = std::fmax(1.0, std::floor(margin * *row.limit));
        used = *row.limit - remaining;
    }

    const bool hit =
        row.kind == Unit::requests ? used + 1 > allowed : tokens_reached(counts->pending, used, allowed);
    if (!hit) return std::nullopt;
    return "供应商报告的" + row.label + "只剩 " + format_number(std::fmax(remaining, 0.0)) +
           unit_suffix(row.unit) + reset_suffix(row.resets_at);
}

}  // namespace

Refusal check_local_limits(const GatewayState& state, LedgerTransaction& ledger, const Account& account,
                           UtcTime now) {
    const std::vector<QuotaRow> rows = quota_snapshot_rows(state, account, now);
    for (const Limit& limit : account.limits) {
        if (!limit_counts(limit, rows)) continue;
        auto refusal = check_limit(ledger, account, limit, now);
        if (!refusal || *refusal) return refusal;
    }
    for (const QuotaRow& row : rows) {
        auto refusal = check_row(ledger, account, row);
        if (!refusal || *refusal) return refusal;
    }
    return std::nullopt;
}

}  // namespace qn
