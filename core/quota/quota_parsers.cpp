// One parser per provider whose quota reply is known, each naming the member it missed.
#include "core/quota/quota_parsers.hpp"

#include <cmath>

#include "core/quota/quota_reading.hpp"

namespace qn {
namespace {

using Rows = std::expected<std::vector<QuotaItem>, std::string>;
using nlohmann::json;

// The result converts to the error side of Rows, so a parser can return it directly.
std::unexpected<std::string> missing(std::string_view what) {
    return std::unexpected("返回里没有 " + std::string(what));
}

// Negative amounts and not-a-number read as nothing left.
double non_negative(double x) {
    // A comparison with not-a-number is false, which sends it to 0 as well.
    return x > 0 ? x : 0;
}

// The reply gives no limit, so the margin cannot apply and the line counts as used up only when no
// tokens are left.
Rows parse_dahl(const json& reply, UtcTime) {
    const auto n = quota_number(reply, "/available_tokens");
    if (!n) return std::unexpected(n.error());
    return Rows{{{"Key 剩余", "tokens", *n, std::nullopt, std::nullopt, true}}};
}

// Only the ceiling flag is required: a missing usedFraction counts as 0, and a missing reset as
// the next UTC midnight.
Rows parse_synap(const json& reply, UtcTime now) {
    const json* global = json_member(reply, "global");
    if (!global) return missing("global");
    const json* ceiling_hit = json_member(*global, "ceilingHit");
    if (!ceiling_hit || !ceiling_hit->is_boolean()) return missing("global.ceilingHit");
    const double used = optional_number_member(*global, "usedFraction").value_or(0);
    const UtcTime resets = reset_member(reply, "resetsAt").value_or(next_utc_midnight(now));
    double left = 0;
    // Once the ceiling is hit, left stays 0 whatever the fraction says.
    if (!ceiling_hit->get<bool>()) {
        const double fraction = used < 0 ? 0 : (used > 1 ? 1 : used);  // not-a-number stays so
        const double free_percent = (1 - fraction) * 100;
        // A fraction of 0.25 gives 75, and 1 gives 0.1 instead of 0. As the line has no limit, it
        // counts as used up only at 0, so the ceiling flag alone decides that. Not-a-number fails
        // the comparison and also gives 0.1.
        left = free_percent > 0.1 ? free_percent : 0.1;  // a little is always shown until the ceiling is hit
    }
    return Rows{{{"全站今日免费容量", "percent", left, std::nullopt, resets, true}}};
}

Rows parse_openrouter(const json& reply, UtcTime now) {
    const json* data = json_member(reply, "data");
    if (!data) return missing("data");
    const json* daily = json_member(*data, "free_model_daily_requests");
    if (!daily) return missing("free_model_daily_requests");
    const auto limit = quota_number(*daily, "/limit");
    if (!limit) return std::unexpected(limit.error());
    const auto remaining = optional_number_member(*daily, "remaining");
    const auto used = optional_number_member(*daily, "used");
    double left = 0;
    // When both figures are there the smaller wins: limit 50, used 45 and remaining 10 give 5. The
    // not-a-number checks come first because a comparison with one would pick a side by accident.
    if (remaining && used) {
        const double by_use = *limit - *used;
        if (std::isnan(*remaining)) {
            left = by_use;
        } else if (std::isnan(by_use)) {
            left = *remaining;
        } else {
            left = by_use < *remaining ? by_use : *remaining;
        }
    } else if (remaining) {
        left = *remaining;
    } else if (used) {
        left = *limit - *used;
    } else {
        // The limit alone does not tell how much is left, so the reply counts as incomplete.
        return missing("free_model_daily_requests.remaining");
    }
    // Use beyond the limit, such as 52 of 50, is shown as 0 left and not as -2.
    std::vector<QuotaItem> rows{
        {"免费模型今日请求", "requests", non_negative(left), *limit, next_utc_midnight(now), true}};
    const auto paid_limit = optional_number_member(*data, "limit");
    const auto paid_left = optional_number_member(*data, "limit_remaining");
    // The paid line is an extra: it needs both figures, its absence is no error, and it does not
    // gate free use, so it cannot cause a block.
    if (paid_limit && paid_left) {
        rows.push_back({"Key 付费额度", "usd", non_negative(*paid_left), *paid_limit, std::nullopt, false});
    }
    return rows;
}

// The balance does not gate free use, so it is reported as it stands, even when negative, and
// blocks nothing.
Rows parse_bazaarlink(const json& reply, UtcTime) {
    const json* data = json_member(reply, "data");
    if (!data) return missing("data");
    const auto left = quota_number(*data, "/limit_remaining");
    if (!left) return std::unexpected(left.error());
    return Rows{{{"可用余额", "usd", *left, optional_number_member(*data, "limit"), std::nullopt, false}}};
}

// Only `remaining` is required inside `today`; without a limit the line counts as used up at 0,
// with a positive one the margin applies.
Rows parse_zerolimitai(const json& reply, UtcTime now) {
    const json* today = json_member(reply, "today");
    if (!today) return missing("today");
    const UtcTime resets = reset_member(*today, "resets_at").value_or(next_utc_midnight(now));
    const auto left = quota_number(*today, "/remaining");
    if (!left) return std::unexpected(left.error());
    return Rows{{{"今日调用", "requests", non_negative(*left), optional_number_member(*today, "limit"),
                  resets, true}}};
}

Rows parse_pollinations(const json& reply, UtcTime) {
    const json* account = json_member(reply, "accountBalance");
    // Two reply shapes are known. An account balance object takes precedence, and if its tier
    // cannot be read that is an error, with no fallback to the plain balance.
    if (account && account->is_object()) {
        const auto tier = quota_number(*account, "/tier");
        if (!tier) return std::unexpected(tier.error());
        std::vector<QuotaItem> rows{{"Quest 余额", "usd", *tier, std::nullopt, std::nullopt, true}};
        // Paid money gets its own line that does not gate free use, so an empty tier blocks even
        // while paid balance remains.
        if (const auto paid = optional_number_member(*account, "paid")) {
            rows.push_back({"付费余额", "usd", *paid, std::nullopt, std::nullopt, false});
        }
        return rows;
    }
    const auto balance = quota_number(reply, "/balance");
    if (!balance) return std::unexpected(balance.error());
    return Rows{{{"Key 预算余额", "usd", *balance, std::nullopt, std::nullopt, true}}};
}

Rows parse_vercel_ai_gateway(const json& reply, UtcTime) {
    const auto balance = quota_number(reply, "/balance");
    if (!balance) return std::unexpected(balance.error());
    const json* pass = json_member(reply, "token_pass");
    // A pass of another type, such as null, is treated as absent, since members are read from it
    // below.
    if (pass && !pass->is_object()) pass = nullptr;
    const auto pass_left = pass ? optional_number_member(*pass, "remaining") : std::nullopt;
    // While the pass has something left, the balance line stops gating free use, so a balance of 0
    // does not block the account. With the pass empty or absent, the balance gates again.
    const bool pass_covers_use = pass_left && *pass_left > 0;
    std::vector<QuotaItem> rows{
        {"AI Gateway 余额", "usd", *balance, std::nullopt, std::nullopt, !pass_covers_use}};
    // A value here implies that `pass` is not null, so it can be dereferenced for the reset.
    if (pass_left) {
        rows.push_back(
            {"Token Pass", "usd", *pass_left, std::nullopt, reset_member(*pass, "resets_at"), false});
    }
    return rows;
}

}  // namespace

// Ids are matched exactly, and an unknown one gives a null pointer, which the caller must test
// before calling.
QuotaParser quota_parser_for(std::string_view provider_id) {
    if (provider_id == "dahl") return parse_dahl;
    if (provider_id == "synap") return parse_synap;
    if (provider_id == "openrouter") return parse_openrouter;
    if (provider_id == "bazaarlink") return parse_bazaarlink;
    if (provider_id == "zerolimitai") return parse_zerolimitai;
    if (provider_id == "pollinations") return parse_pollinations;
    if (provider_id == "vercel-ai-gateway") return parse_vercel_ai_gateway;
    return nullptr;
}

// The result is strictly later than `t`: 23:59:59 gives the midnight one second on, and exactly
// 00:00:00 gives the one 24 hours on.
UtcTime next_utc_midnight(UtcTime t) {
    const auto day = std::chrono::floor<std::chrono::days>(t.seconds);
    return {std::chrono::sys_seconds{day + std::chrono::days{1}}, 0};
}

}  // namespace qn
