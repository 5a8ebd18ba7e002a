// What the usage page shows of each account: its local limits used, today's counts, its block and last probe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/gateway/gateway_state.hpp"
#include "core/gateway/quota_rows.hpp"
#include "core/json/json_writer.hpp"
#include "core/quota/quota_check.hpp"
#include "core/records/account.hpp"
#include "core/records/limit.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// How much of one local limit is used in its current window.
struct LimitUsage {
    std::string label;
    Unit unit = Unit::requests;
    std::uint64_t used = 0;  // requests or tokens since the window began
    double cap = 0;
    double amount = 0;
    std::optional<UtcTime> resets_at;  // absent for rolling and one-time windows

    friend bool operator==(const LimitUsage&, const LimitUsage&) = default;
};

// What the usage page shows of one account.
struct AccountUsage {
    std::string account_id;
    std::string label;
    bool enabled = true;
    std::optional<UtcTime> blocked_until;
    std::optional<std::string> blocked_reason;
    std::vector<LimitUsage> limits;    // the limits that count, in the account's order
    std::uint64_t today_requests = 0;  // rows of the last 86,400 s, those in flight included
    std::uint64_t today_tokens = 0;
    std::optional<QuotaCheck> remote;  // the cached probe result, whatever its age or error
    bool remote_supported = false;  // the account has a quota address its provider's reply can be read from

    friend bool operator==(const AccountUsage&, const AccountUsage&) = default;
};

// One row per account of the state, in the user's order, all measured at one instant. Ledger errors read as
// zero counts and no block; nothing is written and no probe is started.
[[nodiscard]] std::vector<AccountUsage> usage(const GatewayState& state);
[[nodiscard]] std::vector<AccountUsage> account_usage_rows(const GatewayState& state,
                                                           std::span<const Account> accounts, UtcTime now);
// The limit's usage, or nothing when a provider row stands for it (see limit_counts).
[[nodiscard]] std::optional<LimitUsage> limit_usage_row(const GatewayState& state, const Limit& limit,
                                                        std::span<const QuotaRow> rows,
                                                        const Account& account, UtcTime now);

// {"label":…,"unit":…,"used":…,"cap":…,"amount":…,"resets_at":…|null}
void write_limit_usage(JsonWriter& writer, const LimitUsage& usage);
// {"account_id":…,"label":…,"enabled":…,"blocked_until":…,"blocked_reason":…,"limits":[…],"today_requests":…,
//  "today_tokens":…,"remote":{…}|null,"remote_supported":…}
void write_account_usage(JsonWriter& writer, const AccountUsage& usage);
void write_value(JsonWriter& writer, const LimitUsage& usage);
// The compact JSON array of the rows: the reply of the usage command.
[[nodiscard]] std::string account_usage_json(std::span<const AccountUsage> rows);

}  // namespace qn
