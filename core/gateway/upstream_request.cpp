// The upstream JSON body, and POST requests with the key in the headers each API style expects.
#include "core/gateway/upstream_request.hpp"

#include <nlohmann/json.hpp>

namespace qn {

namespace {

// Builds an upstream request in two separate steps: the client's JSON is rewritten for one
// candidate, then a POST is put together around the text the caller serialized from it. Model and
// token count requests go through one helper, so their key headers follow the same rules.
constexpr std::string_view chat_suffix = "chat/completions";

HttpRequest json_post(std::string url, std::string_view key, std::string body, ApiStyle style) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.add("Authorization", "Bearer " + std::string(key));
    request.headers.add("Content-Type", "application/json");
    if (style == ApiStyle::anthropic) {
        request.headers.add("x-api-key", std::string(key));
        request.headers.add("anthropic-version", std::string(anthropic_version));
    }
    request.body = std::move(body);
    return request;
}

}  // namespace

// A suffix test: "x/chat/completions" counts, "chat/completions/" does not.
bool is_chat_path(std::string_view captured_path) {
    return captured_path.ends_with(chat_suffix);
}

bool adds_stream_usage(const nlohmann::json& client_body, bool ask_stream_usage) {
    return ask_stream_usage &&
           (client_body.is_null() || (client_body.is_object() && !client_body.contains("stream_options")));
}

nlohmann::json upstream_body(const nlohmann::json& client_body, std::string_view model,
                             bool ask_stream_usage) {
    const bool add_stream_usage = adds_stream_usage(client_body, ask_stream_usage);
    // Changes go to a copy, since the walk over candidates reuses the client's body after a
    // fail-over.
    nlohmann::json body = client_body.is_null() ? nlohmann::json::object() : client_body;
    // Assigning a string key on an array or scalar would throw, so such a body is returned
    // unchanged.
    if (!body.is_object()) return body;
    body["model"] = std::string(model);
    if (add_stream_usage) {
        // The doubled braces make an object; a single pair would make the array ["include_usage",
        // true].
        body["stream_options"] = {{"include_usage", true}};
    }
    return body;
}

std::string anthropic_upstream_url(std::string_view anthropic_base_url, std::string_view path) {
    while (anthropic_base_url.ends_with('/')) anthropic_base_url.remove_suffix(1);
    // The path is appended without encoding, so it must be URL-ready and have no leading '/'.
    std::string url(anthropic_base_url);
    url.push_back('/');
    url += path;
    return url;
}

HttpRequest model_request(std::string url, std::string_view key, std::string body, ApiStyle style,
                          std::string_view provider_id) {
    HttpRequest request = json_post(std::move(url), key, std::move(body), style);
    // Providers that would otherwise fall back to a paid model on their own.
    if (provider_id == "bazaarlink") request.headers.add("X-Free-Fallback", "false");
    return request;
}

HttpRequest token_count_request(std::string url, std::string_view key, std::string body) {
    return json_post(std::move(url), key, std::move(body), ApiStyle::anthropic);
}

}  // namespace qn
