// Checks the key and resolves the model, then sends the count with the account's key and relays the answer.
#include "core/gateway/token_count_forwarder.hpp"

#include <nlohmann/json.hpp>

#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_json.hpp"
#include "core/gateway/local_key.hpp"
#include "core/gateway/response_relay.hpp"
#include "core/gateway/upstream_request.hpp"
#include "core/json/outside_json.hpp"

namespace qn {

// Answers a count request in two steps: count_tokens checks the local key, parses the body and
// resolves the model, then forward_token_count sends the count with the account's own key and
// copies the answer back. A step that fails ends the request with an Anthropic-style error.
asio::awaitable<GatewayResponse> count_tokens(std::shared_ptr<GatewayState> state, HeaderMap headers,
                                              std::string body) {
    if (!check_local_key(state->local_key(), headers)) {
        co_return anthropic_error({401, "invalid_api_key", std::string(count_tokens_key_refusal)});
    }
    // A body that does not parse becomes null instead of failing here; the model name is then
    // empty and resolve_model settles the outcome.
    const nlohmann::json parsed = parse_outside_json(body).value_or(nullptr);
    // The contains test has to precede the lookup, because operator[] on a const json object is
    // undefined for a missing key.
    const auto model = parsed.is_object() && parsed.contains("model") && parsed["model"].is_string()
                           ? parsed["model"].get<std::string>()
                           : std::string();
    auto candidates = resolve_model(*state, model, ApiStyle::anthropic, request_needs(parsed));
    if (!candidates) co_return anthropic_error(std::move(candidates.error()));
    // The callee takes references and suspends; they stay valid because `state`, `candidates` and
    // `parsed` live in this coroutine's frame until it returns.
    co_return co_await forward_token_count(*state, (*candidates)->front(), parsed);
}

asio::awaitable<GatewayResponse> forward_token_count(const GatewayState& state, const Candidate& candidate,
                                                     const nlohmann::json& body) {
    const Account& account = *candidate.account;
    const auto key = state.keys().read_secret(account.id);
    if (!key) co_return anthropic_error({401, "missing_key", account.id + " 在钥匙串里没有 Key"});

    // Resolution gives the Anthropic-style routes only accounts with an Anthropic address, so value() finds
    // one.
    const std::string url =
        anthropic_upstream_url(account.anthropic_base_url.value(), "v1/messages/count_tokens");
    HttpRequest outbound =
        token_count_request(url, *key, gateway_json_dump(upstream_body(body, candidate.model, false)));
    auto answer = co_await state.http().send(std::move(outbound));
    if (!answer) {
        co_return anthropic_error(
            {502, "upstream_unreachable", "连接 " + account.label + " 失败：" + answer.error().text});
    }
    GatewayResponse reply;
    // There is no success test: a provider's 429 reaches the client as 429, with its body.
    reply.status = relayed_status(answer->status());
    reply.headers.add("Content-Type", relayed_content_type(answer->headers()));
    auto relayed = co_await answer->read_all(relay_body_cap);
    // The status already copied is dropped here, so a 200 whose body exceeds relay_body_cap
    // becomes a 502.
    if (!relayed) co_return anthropic_error(unreadable_answer(relayed.error()));
    reply.body = std::move(*relayed);
    co_return reply;
}

}  // namespace qn
