// The authorization address, the exchange of the code for a key, and the steps from listener to new account.
#include "desktop/online/openrouter_connect.hpp"

#include <boost/asio/this_coro.hpp>

#include "core/http/http_client.hpp"
#include "core/http/http_status_error.hpp"
#include "core/json/outside_json.hpp"
#include "core/records/account_json.hpp"
#include "desktop/io_error_text.hpp"
#include "desktop/online/pkce.hpp"

namespace qn {

namespace {

// Runs a browser sign-in from start to finish and turns its result into a stored account. The
// listener's port and path form the callback address, which goes into the authorization address
// with the PKCE challenge. The code brought back by the redirect is then exchanged, together with
// the matching verifier, for a key. The key goes to the create_account hook, and a failed step
// after the page is opened ends the run with its error text.
constexpr std::string_view openrouter_provider = "openrouter";

// The key the exchange answers, or the error text of the step that failed.
asio::awaitable<std::expected<std::string, std::string>> exchange_code(const OnlineEndpoints& endpoints,
                                                                       std::string_view code,
                                                                       std::string_view verifier) {
    auto client = HttpClient::create();
    if (!client) co_return std::unexpected(client.error().text);
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints.openrouter_host + "/api/v1/auth/keys";
    request.headers.set("Content-Type", "application/json");
    request.body = openrouter_key_exchange_body(code, verifier);
    request.total_timeout = key_exchange_timeout;
    // Kept for the error text below, because the request is moved away by the send.
    const std::string url = request.url;
    auto response = co_await client->send(std::move(request));
    if (!response) co_return std::unexpected(response.error().text);
    if (is_error_status(response->status())) {
        co_return std::unexpected(http_status_error_text(response->status(), response->reason(), url));
    }
    auto body = co_await response->read_all();
    if (!body) co_return std::unexpected(body.error().text);
    auto reply = parse_outside_json(*body);
    if (!reply) co_return std::unexpected(reply.error());
    // The order matters: the object and presence checks must pass before the subscript, which
    // throws on other JSON types such as arrays and would insert a missing key.
    if (!reply->is_object() || !reply->contains("key") || !(*reply)["key"].is_string()) {
        co_return std::unexpected(std::string("OpenRouter 没有返回 key"));
    }
    co_return (*reply)["key"].get<std::string>();
}

}  // namespace

std::string openrouter_authorization_url(const OnlineEndpoints& endpoints, std::string_view callback_url,
                                         std::string_view challenge) {
    const QueryPairs query{{"callback_url", std::string(callback_url)},
                           {"code_challenge", std::string(challenge)},
                           {"code_challenge_method", "S256"},
                           {"key_label", "RariruzAdidav"},
                           {"limit", "0.01"}};
    return endpoints.openrouter_host + "/auth?" + write_form_urlencoded(query);
}

std::string openrouter_key_exchange_body(std::string_view code, std::string_view verifier) {
    // The ordered type keeps insertion order; plain nlohmann::json would sort the keys by name.
    nlohmann::ordered_json body;
    body["code"] = code;
    body["code_challenge_method"] = "S256";
    body["code_verifier"] = verifier;
    // An indent of -1 gives one compact line. The replace handler substitutes invalid UTF-8, where
    // the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> connect_openrouter(
    OpenRouterHooks hooks, UrlOpener& opener, OnlineEndpoints endpoints,
    std::chrono::steady_clock::duration wait_limit) {
    // Binding comes before the page is opened, since the callback address needs the actual port
    // and the redirect needs a listener waiting for it.
    auto listener = bind_loopback_listener(co_await asio::this_coro::executor);
    if (!listener) co_return std::unexpected(std::move(listener.error()));
    boost::system::error_code port_error;
    const auto local = listener->local_endpoint(port_error);
    if (port_error) co_return std::unexpected(io_error_text(port_error));

    // Only the challenge goes into the browser's address; the verifier stays in this frame until
    // the exchange.
    const PkcePair pkce = pkce_challenge();
    const std::string path = callback_path();
    const std::string callback_url = "http://127.0.0.1:" + std::to_string(local.port()) + path;
    // The wait goes on whatever the opener says: a launcher may report a failure and open the page all the
    // same, and the wait ends by itself.
    (void)opener.open(openrouter_authorization_url(endpoints, callback_url, pkce.challenge));

    auto pairs = co_await wait_for_callback(std::move(*listener), path, wait_limit);
    if (!pairs) co_return std::unexpected(std::move(pairs.error()));
    // Points into the pairs, which must therefore stay alive until the exchange is done.
    const std::string* code = first_value(*pairs, "code");
    if (code == nullptr) co_return std::unexpected(std::string("回调里没有 code，可能取消了授权"));

    // Code and verifier are passed as views, so their strings have to outlive this await.
    auto key = co_await exchange_code(endpoints, *code, pkce.verifier);
    if (!key) co_return std::unexpected(std::move(key.error()));
    auto account = hooks.create_account(openrouter_provider, *key, std::nullopt);
    if (!account) co_return std::unexpected(std::move(account.error()));
    // An empty hook skips the refresh. It receives just the id, so what it fetches does not appear
    // in the account replied below.
    if (hooks.refresh_new_account) co_await hooks.refresh_new_account(account->id);

    // The account is written as text and parsed back, so the reply has the same shape as
    // write_account's output.
    std::string reply;
    write_account(reply, *account);
    co_return nlohmann::ordered_json::parse(reply);
}

}  // namespace qn
