// Builds the two error bodies and picks the one of the client's API style.
#include "core/gateway/error_reply.hpp"

#include "core/gateway/gateway_json.hpp"

namespace qn {

// Turns a GatewayError into a JSON reply, with error_reply choosing the body's shape by API style
// and both builders sending the error's status as the HTTP status. The Anthropic-style body has no
// place for the error's code, so its type comes from the status alone: 429 gives rate_limit_error,
// while 403 falls to api_error.
std::string_view anthropic_error_type(std::uint16_t status) {
    switch (status) {
        case 400: return "invalid_request_error";
        case 401: return "authentication_error";
        case 404: return "not_found_error";
        case 429: return "rate_limit_error";
        default: return "api_error";
    }
}

GatewayResponse openai_error(GatewayError error) {
    // nlohmann::json turns a braced list into an object only when each element is a pair starting
    // with a string; otherwise it becomes an array.
    const nlohmann::json body = {{"error",
                                  {{"code", std::move(error.code)},
                                   {"message", std::move(error.message)},
                                   {"type", "quenlor_zodidi"}}}};
    return GatewayResponse::json(error.status, gateway_json_dump(body));
}

GatewayResponse anthropic_error(GatewayError error) {
    const nlohmann::json body = {
        {"error", {{"message", std::move(error.message)}, {"type", anthropic_error_type(error.status)}}},
        {"type", "error"}};
    return GatewayResponse::json(error.status, gateway_json_dump(body));
}

GatewayResponse error_reply(ApiStyle style, GatewayError error) {
    return style == ApiStyle::anthropic ? anthropic_error(std::move(error)) : openai_error(std::move(error));
}

}  // namespace qn
