// The model-list request and answer; the account is looked up again after the fetch, since it may be gone.
#include "desktop/accounts/refresh_account_models.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

#include "core/http/http_client.hpp"
#include "core/http/http_status_error.hpp"
#include "core/json/outside_json.hpp"
#include "core/records/account.hpp"
#include "desktop/accounts/save_accounts.hpp"
#include "desktop/commands/error_text.hpp"

namespace qn {

namespace {

std::string fetch_failed(std::string why) {
    return "获取模型列表失败：" + why;
}

// The model-list answer as a JSON document, or the text of why there is none.
asio::awaitable<std::expected<nlohmann::json, std::string>> fetch_model_list(const HttpClient& http,
                                                                             std::string url,
                                                                             const std::string& key) {
    auto response = co_await http.send(model_list_request(url, key));
    if (!response) co_return std::unexpected(http_error_text(response.error()));
    if (is_error_status(response->status())) {
        response->abort();
        co_return std::unexpected(http_status_error_text(response->status(), response->reason(), url));
    }
    auto body = co_await response->read_all();
    if (!body) co_return std::unexpected(http_error_text(body.error()));
    auto document = parse_outside_json(*body);
    if (!document) co_return std::unexpected("error decoding response body: " + document.error());
    co_return std::move(*document);
}

}  // namespace

HttpRequest model_list_request(std::string url, std::string_view key) {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers.add("Authorization", "Bearer " + std::string(key));
    request.total_timeout = model_list_timeout;
    return request;
}

std::vector<std::string> model_ids_of_answer(const nlohmann::json& answer) {
    std::vector<std::string> ids;
    if (!answer.is_object()) return ids;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array()) return ids;
    for (const auto& element : *data) {
        if (!element.is_object()) continue;
        const auto id = element.find("id");
        if (id != element.end() && id->is_string()) ids.push_back(id->get<std::string>());
    }
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

asio::awaitable<std::expected<std::size_t, std::string>> refresh_account_models(
    std::shared_ptr<AppState> state, std::string id) {
    std::optional<Account> account;
    {
        std::scoped_lock lock(state->accounts_lock);
        const auto found = std::ranges::find(state->accounts, id, &Account::id);
        if (found != state->accounts.end()) account = *found;
    }
    if (!account) co_return std::unexpected(std::string("账号不存在"));
    const auto key = state->secrets->read_secret(id);
    if (!key) co_return std::unexpected(std::string("钥匙串里没有这个账号的 Key"));

    auto answer = co_await fetch_model_list(state->gateway->http(), account->base_url + "/models", *key);
    if (!answer) co_return std::unexpected(fetch_failed(std::move(answer.error())));
    const auto models = model_ids_of_answer(*answer);

    // Matched anew: the account may have been removed or moved while the list was fetched.
    std::scoped_lock lock(state->accounts_lock);
    std::optional<std::size_t> stored;
    for (auto& listed : state->accounts) {
        if (listed.id != id) continue;
        // An account bound to a model suffix keeps only the names it may serve, so that its count and its
        // list show what the gateway would route to it.
        listed.models.clear();
        std::ranges::copy_if(models, std::back_inserter(listed.models),
                             [&](const std::string& model) { return accepts_model(listed, model); });
        if (!stored) stored = listed.models.size();
    }
    if (auto saved = save_accounts(*state, state->accounts); !saved)
        co_return std::unexpected(std::move(saved.error()));
    co_return stored.value_or(0);
}

}  // namespace qn
