// The service's sign-in and submission commands; a sign-in keeps the session token it brings in the
// credential store.
#include "desktop/online/service_commands.hpp"

#include <boost/asio/this_coro.hpp>

#include "desktop/io_error_text.hpp"

namespace qn {

namespace asio = boost::asio;

// Implements the web service's commands on top of ServiceClient, which sends the requests and
// attaches the session token. The two sign-in commands put a token into the credential store,
// where later calls find it; signing out removes it. Mailed-code sign-in gets its token from a
// JSON answer, while GitHub sign-in gets it from a browser redirect to a loopback listener. Status
// starts from a signed-out default and fills in what the service confirms.
ServiceReply account_status(const ServiceClient& service) {
    nlohmann::json status{{"available", false}, {"github", false}, {"user", nullptr}};
    if (!service.available()) co_return status;
    status["available"] = true;
    // A failed or oddly shaped answer leaves "github" false and does not stop the user lookup.
    if (auto config = co_await service.api_call("GET", "/api/auth/config")) {
        if (config->is_object()) {
            const auto github = config->find("github");
            if (github != config->end() && github->is_boolean()) status["github"] = *github;
        }
    }
    // Read after the config call, because a 401 there would already have deleted the token.
    // Without a token there is no user to ask for.
    if (!service.secrets().read_secret(session_secret_user)) co_return status;
    if (auto user = co_await service.api_call("GET", "/api/me")) status["user"] = std::move(*user);
    co_return status;
}

ServiceReply account_send_code(const ServiceClient& service, std::string email, std::string lang) {
    nlohmann::json body{{"email", std::move(email)}, {"lang", std::move(lang)}};
    co_return co_await service.api_call("POST", "/api/auth/email/send", std::move(body));
}

ServiceReply account_verify(const ServiceClient& service, std::string email, std::string code) {
    nlohmann::json body{{"email", std::move(email)}, {"code", std::move(code)}, {"client", "app"}};
    auto answer = co_await service.api_call("POST", "/api/auth/email/verify", std::move(body));
    if (!answer) co_return answer;
    // Points into the answer, so the answer must stay in place until the token is stored.
    const nlohmann::json* token = nullptr;
    if (answer->is_object()) {
        const auto found = answer->find("token");
        if (found != answer->end() && found->is_string()) token = &*found;
    }
    if (token == nullptr) co_return std::unexpected(std::string(service_network));
    if (auto stored = service.secrets().store_secret(session_secret_user, token->get<std::string>());
        !stored) {
        co_return std::unexpected(std::move(stored.error()));
    }
    // The answer is known to be an object here, since a token was found in it.
    const auto user = answer->find("user");
    co_return user == answer->end() ? nlohmann::json(nullptr) : *user;
}

ServiceReply account_github(const ServiceClient& service, UrlOpener& opener,
                            std::chrono::steady_clock::duration wait_limit) {
    // Checked here because the browser is opened before any api_call; an empty base would leave an
    // address without a host.
    if (!service.available()) co_return std::unexpected(std::string(service_unavailable));
    auto listener = bind_loopback_listener(co_await asio::this_coro::executor);
    if (!listener) co_return std::unexpected(std::move(listener.error()));
    boost::system::error_code port_error;
    const auto local = listener->local_endpoint(port_error);
    if (port_error) co_return std::unexpected(io_error_text(port_error));

    const std::string path = callback_path();
    // The nonce is taken from the same path that the wait below listens for, so both must use this
    // one value.
    const std::string start = service.base() +
                              "/api/auth/github/start?client=app&port=" + std::to_string(local.port()) +
                              "&nonce=" + std::string(callback_nonce(path));
    // Unlike in connect_openrouter, a failure to open the page ends the sign-in before any
    // waiting.
    if (auto opened = opener.open(start); !opened) co_return std::unexpected(std::move(opened.error()));

    auto pairs = co_await wait_for_callback(std::move(*listener), path, wait_limit);
    if (!pairs) co_return std::unexpected(std::move(pairs.error()));
    const std::string* token = first_value(*pairs, "token");
    if (token == nullptr) co_return std::unexpected(std::string("github_failed"));
    // Storing comes before the last request, because api_call reads the token from the store. If
    // that request fails other than with a 401, the token stays stored.
    if (auto stored = service.secrets().store_secret(session_secret_user, *token); !stored) {
        co_return std::unexpected(std::move(stored.error()));
    }
    co_return co_await service.api_call("GET", "/api/me");
}

// The request goes first because it needs the stored token to tell the service which session to
// end.
ServiceReply account_logout(const ServiceClient& service) {
    // Signed out locally whatever the service answered: the token is deleted next.
    (void)co_await service.api_call("POST", "/api/auth/logout");
    service.secrets().delete_secret(session_secret_user);
    co_return nlohmann::json(nullptr);
}

ServiceReply submit_entry(const ServiceClient& service, nlohmann::json entry) {
    co_return co_await service.api_call("POST", "/api/submissions", std::move(entry));
}

// With no session the request still goes out, without an Authorization header, and the service's
// answer decides the reply.
ServiceReply my_submissions(const ServiceClient& service) {
    co_return co_await service.api_call("GET", "/api/submissions/mine");
}

}  // namespace qn
