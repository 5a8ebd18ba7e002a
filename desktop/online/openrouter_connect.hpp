// Connecting an OpenRouter account through the browser: PKCE sign-in, a loopback callback, the key exchange.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/records/account.hpp"
#include "desktop/online/callback_listener.hpp"
#include "desktop/online/form_urlencoded.hpp"
#include "desktop/online/online_endpoints.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// Limit for the key exchange, body included.
inline constexpr std::chrono::seconds key_exchange_timeout{30};

// What the connection needs of the application. `create_account` turns a key into a stored account of a
// provider exactly as when the user pastes it (provider id, key, base address); `refresh_new_account`
// fetches the new account's model list and quota afterwards (its failures are its own business).
struct OpenRouterHooks {
    std::function<std::expected<Account, std::string>(std::string_view provider_id, std::string_view key,
                                                      const std::optional<std::string>& base_url)>
        create_account;
    std::function<boost::asio::awaitable<void>(std::string account_id)> refresh_new_account;
};

// The address of OpenRouter's authorization page for a callback address and a PKCE challenge.
[[nodiscard]] std::string openrouter_authorization_url(const OnlineEndpoints& endpoints,
                                                       std::string_view callback_url,
                                                       std::string_view challenge);

// The compact body of the key exchange: code, code_challenge_method, code_verifier, in this order.
[[nodiscard]] std::string openrouter_key_exchange_body(std::string_view code, std::string_view verifier);

// The page command connect_openrouter: binds a loopback listener, opens OpenRouter's authorization page in
// the browser (a failure to open it is ignored: the user may open the page another way), waits up to
// `wait_limit` for the redirect, exchanges the code for a key and creates an "openrouter" account with it.
// Replies the account as created. `opener` must outlive the task.
boost::asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> connect_openrouter(
    OpenRouterHooks hooks, UrlOpener& opener, OnlineEndpoints endpoints,
    std::chrono::steady_clock::duration wait_limit = callback_wait_limit);

}  // namespace qn
