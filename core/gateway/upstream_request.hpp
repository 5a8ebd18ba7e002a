// A forwarded request as it goes upstream: its body with the upstream model, its address and its headers.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/gateway/api_style.hpp"
#include "core/http/http_types.hpp"
#include "core/records/account.hpp"

namespace qn {

// The version header every Anthropic-style upstream request carries.
inline constexpr std::string_view anthropic_version = "2023-06-01";

// True when the captured OpenAI-style path ends in "chat/completions".
[[nodiscard]] bool is_chat_path(std::string_view captured_path);

// Whether the gateway asks for a stream's usage on the client's behalf: a streamed chat request
// (`ask_stream_usage`) whose body has no "stream_options" (a null one counts as present).
[[nodiscard]] bool adds_stream_usage(const nlohmann::json& client_body, bool ask_stream_usage);

// The client's body as it goes upstream: "model" set to the upstream model and, when adds_stream_usage,
// "stream_options" asking for the usage.
[[nodiscard]] nlohmann::json upstream_body(const nlohmann::json& client_body, std::string_view model,
                                           bool ask_stream_usage);

// "{anthropic base without trailing '/'}/{path}".
[[nodiscard]] std::string anthropic_upstream_url(std::string_view anthropic_base_url, std::string_view path);

// A forwarded model request: POST of the JSON body with the key, plus the provider's extra headers.
// The Anthropic style adds x-api-key and anthropic-version after Content-Type.
[[nodiscard]] HttpRequest model_request(std::string url, std::string_view key, std::string body,
                                        ApiStyle style, std::string_view provider_id);

// A token count request: the Anthropic headers and nothing provider-specific.
[[nodiscard]] HttpRequest token_count_request(std::string url, std::string_view key, std::string body);

}  // namespace qn
