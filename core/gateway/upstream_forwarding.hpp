// The two model proxies: intake of a client's request, then the walk over its candidates with fail-over.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/gateway/api_style.hpp"
#include "core/gateway/gateway_response.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/http/header_map.hpp"

namespace qn {

// Upstream requests one client request may cause; candidates passed over before sending do not count.
inline constexpr std::size_t max_upstream_attempts = 8;

// Asks for a fresh quota reading of an account after it answered (it decides itself whether one starts);
// the quota probe's spawn_quota_refresh has this form.
using QuotaRefreshHook = std::function<void(asio::any_io_executor executor,
                                            std::shared_ptr<GatewayState> state, std::string account_id)>;

// What the proxies work with besides the request itself.
struct ProxyContext {
    std::shared_ptr<GatewayState> state;
    QuotaRefreshHook refresh_quota;  // empty: no quota refresh
};

// A client's model request after intake.
struct ForwardRequest {
    ApiStyle style = ApiStyle::openai;  // the route's style: its error shape, URL and headers
    std::string path;                   // OpenAI-style: the captured path after "/v1/"
    nlohmann::json body;                // the client's body, parsed
    bool stream = false;                // "stream" is the literal true
};

// POST /v1/{*path}: OpenAI-style model requests.
asio::awaitable<GatewayResponse> proxy_openai(ProxyContext context, std::string path, HeaderMap headers,
                                              std::string body);
// POST /v1/messages: Anthropic-style model requests.
asio::awaitable<GatewayResponse> proxy_anthropic(ProxyContext context, HeaderMap headers, std::string body);

// Tries the candidates in order, one upstream request at a time, failing over on quota, key and server
// errors, and relays the chosen answer; when none is chosen, answers 429 local_quota_reached with a note
// for every candidate passed over.
asio::awaitable<GatewayResponse> walk_candidates(const ProxyContext& context, const ForwardRequest& request,
                                                 const std::vector<Candidate>& candidates);

}  // namespace qn
