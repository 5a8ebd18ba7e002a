// The models the enabled accounts offer: the GET /v1/models reply and the page's model list.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/gateway/gateway_response.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/http/header_map.hpp"
#include "core/records/account.hpp"

namespace qn {

// A model name with the ids of the enabled accounts that offer it, in the user's account order.
struct ModelAccounts {
    std::string id;
    std::vector<std::string> accounts;
    friend bool operator==(const ModelAccounts&, const ModelAccounts&) = default;
};

// The models of the enabled accounts (only names ending with an account's model suffix, when it has
// one), sorted by name byte by byte.
std::vector<ModelAccounts> list_models(const std::vector<Account>& accounts);
// The same over the gateway's current accounts.
std::vector<ModelAccounts> list_models(const GatewayState& state);

// [{"id":…,"accounts":[…]},…]: the reply of the desktop application's list_models command.
std::string model_accounts_json(const std::vector<ModelAccounts>& rows);

// The GET /v1/models answer: 401 in the OpenAI shape without the local key, else the list with the
// "auto" entry first and one entry per row.
GatewayResponse list_models_response(std::string_view configured_key, const HeaderMap& headers,
                                     const std::vector<Account>& accounts);
// The same with the gateway's current key and accounts.
GatewayResponse list_models_response(const GatewayState& state, const HeaderMap& headers);

// The GET /v1/models handler over the shared state, for GatewayRoutes::list_models: each request reads the
// key and the accounts as they are at that moment.
[[nodiscard]] std::function<boost::asio::awaitable<GatewayResponse>(HeaderMap headers)> models_route(
    std::shared_ptr<GatewayState> state);

}  // namespace qn
