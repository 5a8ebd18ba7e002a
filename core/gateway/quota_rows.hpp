// The lines of a provider's quota report that admission weighs, and which local limits count beside them.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/gateway/gateway_state.hpp"
#include "core/records/account.hpp"
#include "core/records/limit.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// How long a quota probe result is trusted for admission.
inline constexpr std::chrono::seconds quota_snapshot_freshness{1800};

// A quota line of the provider's last report that gates the account's free use of requests or tokens.
struct QuotaRow {
    std::string label;
    std::string unit;  // "requests" or "tokens"
    Unit kind = Unit::requests;
    double left = 0;
    std::optional<double> limit;
    std::optional<UtcTime> resets_at;
    UtcTime checked_at;  // the gateway's own use since then is taken off `left`

    friend bool operator==(const QuotaRow&, const QuotaRow&) = default;
};

// The gating rows of the account's cached quota result at `now`: none unless the result holds no error and is
// at most 1,800 s old (a result stamped after `now` counts as fresh); of its items, those that gate free use,
// count requests or tokens, and have not reset by `now`.
[[nodiscard]] std::vector<QuotaRow> quota_snapshot_rows(const GatewayState& state, const Account& account,
                                                        UtcTime now);

// Whether a local limit counts next to the provider's rows: a rolling limit always does, a calendar or
// one-time limit only while no row of the same unit stands for it.
[[nodiscard]] bool limit_counts(const Limit& limit, std::span<const QuotaRow> rows);

}  // namespace qn
