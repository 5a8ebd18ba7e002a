// The two client APIs the gateway serves, OpenAI-style and Anthropic-style.
#pragma once

namespace qn {

// Which of the gateway's two APIs a client speaks: OpenAI-style (POST /v1/{*path}) or Anthropic-style
// (POST /v1/messages). It decides the shape of the gateway's own error replies, which accounts may serve the
// request (Anthropic-style needs an account with an Anthropic address) and the address and headers of the
// upstream request.
enum class ApiStyle { openai, anthropic };

}  // namespace qn
