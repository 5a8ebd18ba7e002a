// The quota request with the account's key, the provider's parser over the reply, and the block that follows.
#include "core/quota/quota_probe.hpp"

#include <expected>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "core/http/reason_phrase.hpp"
#include "core/json/outside_json.hpp"
#include "core/ledger/best_effort_ledger_write.hpp"
#include "core/quota/quota_block.hpp"
#include "core/quota/quota_parsers.hpp"
#include "core/quota/quota_reading.hpp"
#include "core/quota/quota_url.hpp"
#include "core/text/utf8_lossy.hpp"
#include "core/time/utc_time_range.hpp"

namespace qn {
namespace {

using Rows = std::expected<std::vector<QuotaItem>, std::string>;

// Characters of a provider's own message kept in an error text.
constexpr std::size_t provider_message_length = 200;

// The provider's message in an error reply: "/error/message", else a top-level "message"; a string only.
std::optional<std::string> provider_message(std::string_view body) {
    const auto reply = parse_outside_json(utf8_lossy(body));
    if (!reply) return std::nullopt;
    const nlohmann::json* error = json_member(*reply, "error");
    const nlohmann::json* message = error != nullptr ? json_member(*error, "message") : nullptr;
    if (message == nullptr) message = json_member(*reply, "message");
    if (message == nullptr || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

std::string status_error(unsigned status, std::string_view body) {
    std::string text = "额度接口返回 " + std::to_string(status) + " ";
    text += reason_phrase(status).value_or("<unknown status code>");
    if (const auto message = provider_message(body)) {
        text += "：";
        text += utf8_prefix(*message, provider_message_length);
    }
    return text;
}

// The request and the reading of the reply: the provider's lines, or why there are none.
asio::awaitable<Rows> request_quota(const HttpClient& http, const Account& account, const std::string& key,
                                    QuotaParser parser) {
    auto url = quota_url(*account.quota_api, account.base_url);
    if (!url) co_return std::unexpected(std::move(url.error()));

    HttpRequest request;
    request.method = "GET";
    request.url = std::move(*url);
    request.headers.add("Authorization", "Bearer " + key);
    request.total_timeout = quota_request_timeout;
    auto response = co_await http.send(std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error().text));

    const unsigned status = response->status();
    auto body = co_await response->read_all();
    if (status < 200 || status > 299)
        co_return std::unexpected(status_error(status, body.value_or(std::string())));
    if (!body) co_return std::unexpected(std::move(body.error().text));

    const auto reply = parse_outside_json(*body);
    if (!reply) co_return std::unexpected("error decoding response body: " + reply.error());
    co_return parser(*reply, UtcTime::now());
}

// Block changes of a probe whose account is gone by now are not kept: the account's ledger entries were
// forgotten with it, and a block left behind would hold back a later account of the same id (also one added
// while the probe ran).
void apply_block_if_listed(const GatewayState& state, const Account& account, UtcTime checked_at,
                           const std::vector<QuotaItem>& items) {
    if (!state.lists(account)) return;
    const QuotaBlockChange change =
        apply_quota_block(state.ledger(), account.id, account.margin, checked_at, items);
    if (change == QuotaBlockChange::blocked && !state.lists(account)) {
        best_effort_ledger_write(ledger_block(state.ledger(), account.id, checked_at, ""));
    }
}

}  // namespace

asio::awaitable<std::optional<QuotaCheck>> fetch_account_quota(std::shared_ptr<GatewayState> state,
                                                               std::string account_id) {
    const std::shared_ptr<const Account> account = state->account(account_id);
    if (!account || !account->quota_api) co_return std::nullopt;
    const QuotaParser parser = quota_parser_for(account->provider_id);
    if (parser == nullptr) co_return std::nullopt;
    const std::optional<std::string> key = state->keys().read_secret(account_id);
    if (!key) co_return std::nullopt;

    std::optional<ProbeSlot> slot = ProbeSlot::acquire(state, account_id);
    if (!slot) co_return state->quota_check(account_id);
    const UtcTime checked_at = UtcTime::now();
    Rows rows = co_await request_quota(state->http(), *account, *key, parser);
    slot.reset();

    QuotaCheck check{.checked_at = checked_at, .items = {}, .error = std::nullopt};
    if (rows) {
        apply_block_if_listed(*state, *account, checked_at, *rows);
        check.items = std::move(*rows);
    } else {
        check.error = std::move(rows.error());
    }
    // The result belongs to this very account: one added later under its id has a key of its own.
    if (state->lists(*account)) state->store_quota_check(account_id, check);
    co_return check;
}

bool quota_refresh_due(const std::optional<UtcTime>& checked_at, UtcTime now) {
    if (!checked_at) return true;
    const auto fresh_until = add_seconds(*checked_at, quota_refresh_age.count());
    return fresh_until && now > *fresh_until;
}

void spawn_quota_refresh(asio::any_io_executor executor, std::shared_ptr<GatewayState> state,
                         std::string account_id) {
    const std::shared_ptr<const Account> account = state->account(account_id);
    if (!account || !account->quota_api || quota_parser_for(account->provider_id) == nullptr) return;
    const std::optional<QuotaCheck> cached = state->quota_check(account_id);
    const auto checked_at = cached ? std::optional<UtcTime>(cached->checked_at) : std::nullopt;
    if (!quota_refresh_due(checked_at, UtcTime::now())) return;
    asio::co_spawn(std::move(executor), fetch_account_quota(std::move(state), std::move(account_id)),
                   asio::detached);
}

}  // namespace qn
