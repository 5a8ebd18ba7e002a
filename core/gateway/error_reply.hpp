// The gateway's own error replies, in the OpenAI-style or Anthropic-style shape the client expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/gateway/api_style.hpp"
#include "core/gateway/gateway_response.hpp"

namespace qn {

// An error that becomes a gateway reply: HTTP status, a short snake-case code and a message for the user.
struct GatewayError {
    std::uint16_t status = 500;
    std::string code;
    std::string message;
};

// {"error":{"code":…,"message":…,"type":"quenlor_zodidi"}} with the error's status.
GatewayResponse openai_error(GatewayError error);

// {"error":{"message":…,"type":<type of the status>},"type":"error"} with the error's status.
GatewayResponse anthropic_error(GatewayError error);

// The error in the shape of the client's API: openai_error or anthropic_error.
GatewayResponse error_reply(ApiStyle style, GatewayError error);

// 400 invalid_request_error, 401 authentication_error, 404 not_found_error, 429 rate_limit_error, any
// other status api_error.
std::string_view anthropic_error_type(std::uint16_t status);

}  // namespace qn
