// Fetching an account's model list from its provider and storing it with the account.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/http/http_types.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Limit for one model-list request, body included.
inline constexpr std::chrono::seconds model_list_timeout{30};

// The model-list request of an account: GET `url` with the key as a bearer token, bounded by
// model_list_timeout.
[[nodiscard]] HttpRequest model_list_request(std::string url, std::string_view key);

// The model ids of a provider's model-list answer: the string "id" of every object in its "data" array,
// sorted by byte order, each once. Any other shape is an empty list.
[[nodiscard]] std::vector<std::string> model_ids_of_answer(const nlohmann::json& answer);

// Fetches the account's model list with its key (GET base_url + "/models", no lock held meanwhile), stores it
// sorted as the account's `models` and saves the whole list. Gives the number of ids now stored, 0 when the
// account was removed meanwhile. Errors: "账号不存在", "钥匙串里没有这个账号的 Key",
// "获取模型列表失败：{why}" (the old list kept), or the save's text (the new list kept in memory). No error
// text holds the key.
boost::asio::awaitable<std::expected<std::size_t, std::string>> refresh_account_models(
    std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
