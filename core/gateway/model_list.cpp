// Groups the accounts' model names by name; the /v1/models body is written by hand, as that route is polled.
#include "core/gateway/model_list.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_json.hpp"
#include "core/gateway/local_key.hpp"

namespace qn {

std::vector<ModelAccounts> list_models(const std::vector<Account>& accounts) {
    std::vector<ModelAccounts> rows;
    std::unordered_map<std::string_view, std::size_t> row_of;  // views into `accounts`, which outlives it
    for (const Account& account : accounts) {
        if (!account.enabled) continue;
        for (const std::string& name : account.models) {
            if (!accepts_model(account, name)) continue;
            const auto [row, added] = row_of.try_emplace(name, rows.size());
            if (added) {
                rows.push_back({name, {account.id}});
            } else {
                rows[row->second].accounts.push_back(account.id);
            }
        }
    }
    // std::string compares through char_traits<char>, which orders bytes as unsigned values.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ModelAccounts& a, const ModelAccounts& b) { return a.id < b.id; });
    return rows;
}

std::vector<ModelAccounts> list_models(const GatewayState& state) {
    return list_models(*state.accounts());
}

std::string model_accounts_json(const std::vector<ModelAccounts>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& row : rows) array.push_back({{"id", row.id}, {"accounts", row.accounts}});
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// One JSON string in the gateway's form (raw UTF-8, control characters escaped).
void append_json_string(std::string& out, const std::string& text) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"display_name":…,"id":…,"object":"model","owned_by":…,"type":"model"}: the keys in byte order.
void append_model_entry(std::string& out, const std::string& display_name, const std::string& id,
                        const std::string& owned_by) {
    out += R"({"display_name":)";
    append_json_string(out, display_name);
    out += R"(,"id":)";
    append_json_string(out, id);
    out += R"(,"object":"model","owned_by":)";
    append_json_string(out, owned_by);
    out += R"(,"type":"model"})";
}

}  // namespace

GatewayResponse list_models_response(std::string_view configured_key, const HeaderMap& headers,
                                     const std::vector<Account>& accounts) {
    if (!check_local_key(configured_key, headers)) {
        return openai_error({401, "invalid_api_key", std::string(local_key_refusal)});
    }
    // Written directly (the shape is fixed) rather than built as a JSON value: this route is polled.
    std::string body = R"({"data":[)";
    append_model_entry(body, "自动选择（最好的可用免费模型）", "auto", "quenlor-zodidi");
    for (const auto& row : list_models(accounts)) {
        std::string owners;
        for (const auto& id : row.accounts) {
            if (!owners.empty()) owners += ',';
            owners += id;
        }
        body += ',';
        append_model_entry(body, row.id, row.id, owners);
    }
    body += R"(],"has_more":false,"object":"list"})";
    return GatewayResponse::json(200, std::move(body));
}

GatewayResponse list_models_response(const GatewayState& state, const HeaderMap& headers) {
    return list_models_response(state.local_key(), headers, *state.accounts());
}

namespace {

// A coroutine of its own with its inputs by value: the handler's lambda may be gone before it is resumed.
boost::asio::awaitable<GatewayResponse> answer_models(std::shared_ptr<GatewayState> state,
                                                      HeaderMap headers) {
    co_return list_models_response(*state, headers);
}

}  // namespace

std::function<boost::asio::awaitable<GatewayResponse>(HeaderMap headers)> models_route(
    std::shared_ptr<GatewayState> state) {
    return [state = std::move(state)](HeaderMap headers) { return answer_models(state, std::move(headers)); };
}

}  // namespace qn
