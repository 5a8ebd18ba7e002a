// Each call makes its own HTTP client, without redirects; the status decides between the value and a code.
#include "desktop/online/service_client.hpp"

#include "core/http/http_client.hpp"
#include "core/json/outside_json.hpp"
#include "core/product.hpp"

namespace qn {

namespace {

// Sends one JSON request per call to a configured base address and reduces the outcome to a JSON
// value or a short error text. The base is normalized once at construction; the session token is
// read from the credential store on every call, so signing in or out affects the next call without
// a new client.
std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The string at /detail/code, or nothing.
const std::string* detail_code(const nlohmann::json& value) {
    if (!value.is_object()) return nullptr;
    const auto detail = value.find("detail");
    if (detail == value.end() || !detail->is_object()) return nullptr;
    const auto code = detail->find("code");
    if (code == detail->end() || !code->is_string()) return nullptr;
    return code->get_ptr<const std::string*>();
}

}  // namespace

// Routes begin with "/", so a trailing one on the base would double it. A base made up of slashes
// alone becomes empty and counts as unavailable.
ServiceClient::ServiceClient(std::string base, Secrets secrets)
    : base_(without_trailing_slashes(std::move(base))), secrets_(std::move(secrets)) {}

asio::awaitable<std::expected<nlohmann::json, std::string>> ServiceClient::api_call(
    std::string method, std::string route, std::optional<nlohmann::json> body) const {
    if (!available()) co_return std::unexpected(std::string(service_unavailable));

    HttpClientOptions options;
    options.user_agent = user_agent();
    // A 3xx answer therefore arrives here as a status outside 200 to 299 and ends as an error.
    options.max_redirects = 0;
    auto client = HttpClient::create(std::move(options));
    if (!client) co_return std::unexpected(std::string(service_network));
    HttpRequest request;
    request.method = std::move(method);
    request.url = base_ + route;
    request.total_timeout = service_call_timeout;
    if (body) {
        request.headers.set("Content-Type", "application/json");
        request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (auto token = secrets_.read_secret(session_secret_user)) {
        request.headers.set("Authorization", "Bearer " + *token);
    }
    auto response = co_await client->send(std::move(request));
    if (!response) co_return std::unexpected(std::string(service_network));

    const unsigned status = response->status();
    // Stays null when nothing could be parsed; detail_code then finds no code in it.
    nlohmann::json value;
    if (auto text = co_await response->read_all(); text && !text->empty()) {
        if (auto parsed = parse_outside_json(*text)) value = std::move(*parsed);
    }
    if (status >= 200 && status <= 299) co_return value;
    // There is no return here: a 401 with {"detail":{"code":"expired"}} deletes the token and
    // still replies "expired".
    if (status == 401) secrets_.delete_secret(session_secret_user);
    // Tested before the body's code, so a 422 replies "invalid" even when the body names one.
    if (status == 422) co_return std::unexpected(std::string(service_invalid));
    if (const auto* code = detail_code(value)) co_return std::unexpected(*code);
    co_return std::unexpected(std::string(service_network));
}

}  // namespace qn
