// Measures every account against the ledger at one instant and writes the rows as the usage command's JSON.
#include "core/gateway/account_usage.hpp"

#include <algorithm>
#include <chrono>

#include "core/json/json_values.hpp"
#include "core/ledger/ledger.hpp"
#include "core/limits/limit_window.hpp"
#include "core/quota/quota_check_json.hpp"
#include "core/quota/quota_parsers.hpp"
#include "core/records/unit_json.hpp"

namespace qn {

namespace {

// Turns ledger totals, limits, blocks and stored quota checks into one row per account, then into
// JSON. usage takes the clock and the account list once and passes both to account_usage_rows, so
// every row is measured at the same instant. Each row asks limit_usage_row about each limit and
// adds its own day totals and block state. Nothing here changes the gateway state. The span below
// is a rolling 24 hours, not a calendar day.
constexpr std::chrono::seconds today_span{86'400};

// Negative totals become 0 before the cast, which would otherwise wrap: -1 would turn into
// 18446744073709551615.
std::uint64_t count(std::int64_t value) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
}

// When the ledger gives no result the usage is an empty WindowUsage, so a row is still produced
// and the caller cannot tell the two cases apart.
WindowUsage usage_since(const GatewayState& state, const Account& account, UtcTime since) {
    return ledger_window_usage(state.ledger(), account.id, since).value_or(WindowUsage{});
}

AccountUsage account_usage_row(const GatewayState& state, const Account& account, UtcTime now) {
    AccountUsage row;
    row.account_id = account.id;
    row.label = account.label;
    row.enabled = account.enabled;

    // Fetched once and shared by all the limits below, so they are judged against the same quota
    // rows.
    const std::vector<QuotaRow> quota_rows = quota_snapshot_rows(state, account, now);
    for (const Limit& limit : account.limits) {
        // A limit that does not count yields no row, so the result can hold fewer limits than the
        // account.
        if (auto limit_row = limit_usage_row(state, limit, quota_rows, account, now)) {
            row.limits.push_back(std::move(*limit_row));
        }
    }

    // At 15:00 today this counts from 15:00 yesterday; the nanoseconds are carried over so that
    // the span is exact.
    const WindowUsage today = usage_since(state, account, {now.seconds - today_span, now.nanos});
    row.today_requests = count(today.requests);
    row.today_tokens = count(today.tokens);

    // The outer test covers a lookup that gave no result, the inner one an account with no block.
    // Either way both blocked fields stay unset.
    if (auto block = ledger_block_of(state.ledger(), account.id, now); block && *block) {
        row.blocked_until = (*block)->until;
        row.blocked_reason = std::move((*block)->reason);
    }
    row.remote = state.quota_check(account.id);
    // Needs both a quota address on the account and a parser for its provider; it does not depend
    // on whether a check result is stored in remote.
    row.remote_supported = account.quota_api.has_value() && quota_parser_for(account.provider_id) != nullptr;
    return row;
}

}  // namespace

// The local accounts handle keeps the list reachable while the rows are built from a span over it.
std::vector<AccountUsage> usage(const GatewayState& state) {
    const UtcTime now = UtcTime::now();
    const auto accounts = state.accounts();
    return account_usage_rows(state, *accounts, now);
}

// Keeps the order of the accounts and includes disabled ones, which the enabled field marks.
std::vector<AccountUsage> account_usage_rows(const GatewayState& state, std::span<const Account> accounts,
                                             UtcTime now) {
    std::vector<AccountUsage> rows;
    rows.reserve(accounts.size());
    for (const Account& account : accounts) rows.push_back(account_usage_row(state, account, now));
    return rows;
}

std::optional<LimitUsage> limit_usage_row(const GatewayState& state, const Limit& limit,
                                          std::span<const QuotaRow> rows, const Account& account,
                                          UtcTime now) {
    if (!limit_counts(limit, rows)) return std::nullopt;
    // The window start and the reset time below use the same now and added_at, so the usage and
    // the reset describe the same window.
    const WindowUsage used = usage_since(state, account, window_start(limit.window, now, account.added_at));
    return LimitUsage{
        .label = limit.label,
        .unit = limit.unit,
        .used = count(limit.unit == Unit::tokens ? used.tokens : used.requests),
        .cap = limit.cap,
        .amount = limit.amount,
        .resets_at = next_reset(limit.window, now, account.added_at),
    };
}

void write_limit_usage(JsonWriter& writer, const LimitUsage& usage) {
    writer.begin_object();
    write_field(writer, "label", usage.label);
    write_field(writer, "unit", usage.unit);
    writer.key("used");
    writer.unsigned_integer(usage.used);
    write_field(writer, "cap", usage.cap);
    write_field(writer, "amount", usage.amount);
    write_field(writer, "resets_at", usage.resets_at);
    writer.end_object();
}

void write_account_usage(JsonWriter& writer, const AccountUsage& usage) {
    writer.begin_object();
    write_field(writer, "account_id", usage.account_id);
    write_field(writer, "label", usage.label);
    write_field(writer, "enabled", usage.enabled);
    write_field(writer, "blocked_until", usage.blocked_until);
    write_field(writer, "blocked_reason", usage.blocked_reason);
    write_field(writer, "limits", usage.limits);
    writer.key("today_requests");
    writer.unsigned_integer(usage.today_requests);
    writer.key("today_tokens");
    writer.unsigned_integer(usage.today_tokens);
    write_field(writer, "remote", usage.remote);
    write_field(writer, "remote_supported", usage.remote_supported);
    writer.end_object();
}

// Forwards to write_limit_usage, so a limit has the same JSON form whichever of the two is called.
void write_value(JsonWriter& writer, const LimitUsage& usage) {
    write_limit_usage(writer, usage);
}

// No rows give an empty array. The writer works on out, which is complete only after end_array.
std::string account_usage_json(std::span<const AccountUsage> rows) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_array();
    for (const AccountUsage& row : rows) write_account_usage(writer, row);
    writer.end_array();
    return out;
}

}  // namespace qn
