// Each candidate is admitted, sent the request, then passed over (blocked, noted) or relayed to the client.
#include "core/gateway/upstream_forwarding.hpp"

#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/this_coro.hpp>

#include "core/gateway/admission.hpp"
#include "core/gateway/error_reply.hpp"
#include "core/gateway/gateway_json.hpp"
#include "core/gateway/local_key.hpp"
#include "core/gateway/quota_headers.hpp"
#include "core/gateway/response_relay.hpp"
#include "core/gateway/upstream_path.hpp"
#include "core/gateway/upstream_request.hpp"
#include "core/json/outside_json.hpp"
#include "core/ledger/best_effort_ledger_write.hpp"
#include "core/ledger/usage_row_guard.hpp"
#include "core/time/local_time_text.hpp"

namespace qn {

namespace {

UtcTime after_seconds(UtcTime from, std::int64_t seconds) {
    from.seconds += std::chrono::seconds(seconds);
    return from;
}

// What an answer that is not relayed does to its account.
struct FailOver {
    std::optional<std::int64_t> block_seconds;
    std::string block_reason;
    std::string note;
};

// 402 and 429: the account is out of quota, whichever candidate it is.
asio::awaitable<FailOver> quota_fail_over(HttpResponse& answer, const Account& account, UtcTime answered) {
    FailOver result;
    std::optional<std::int64_t> retry_after;
    if (const auto value = answer.headers().find("retry-after"); value && is_visible_ascii_value(*value)) {
        retry_after = parse_retry_after(*value, answered);
    }
    if (answer.status() == 402) {
        result.block_seconds = 3600;
        result.block_reason = "平台返回 402（额度或余额不足）";
    } else if (retry_after) {
        result.block_seconds = *retry_after;
        result.block_reason = "平台返回 429";
    } else {
        const auto body = co_await answer.read_all();
        const bool exhausted = body && body->find("insufficient_quota") != std::string::npos;
        result.block_seconds = exhausted ? 3600 : 60;
        result.block_reason = exhausted ? "平台返回 429（额度已用完）" : "平台返回 429";
    }
    result.note = account.id + " " + result.block_reason;
    co_return result;
}

// Other statuses that fail over when a later candidate remains; nothing when the answer is relayed.
std::optional<FailOver> status_fail_over(std::uint16_t status, const Candidate& candidate) {
    std::optional<std::int64_t> block;
    std::string message;
    if (status == 401 || status == 403) {
        block = 3600;
        message = "Key 无效或没有权限";
    } else if (status == 404) {
        message = "平台上没有这个模型";
    } else if (status == 408 || (status >= 500 && status <= 599)) {
        block = 30;
        message = "平台暂时出错";
    } else {
        return std::nullopt;
    }
    const std::string code = std::to_string(status);
    FailOver result;
    result.block_seconds = block;
    if (block) result.block_reason = message + "（" + code + "）";
    result.note = candidate.account->id + "/" + candidate.model + " " + message + "（" + code + "）";
    return result;
}

std::string join_notes(const std::vector<std::string>& notes) {
    std::string joined;
    for (const auto& note : notes) {
        if (!joined.empty()) joined += "；";
        joined += note;
    }
    return joined;
}

asio::awaitable<GatewayResponse> proxy(ProxyContext context, ApiStyle style, std::string path,
                                       HeaderMap headers, std::string body) {
    GatewayState& state = *context.state;
    if (!check_local_key(state.local_key(), headers)) {
        co_return error_reply(style, {401, "invalid_api_key", std::string(local_key_refusal)});
    }
    auto parsed = parse_outside_json(body);
    if (!parsed)
        co_return error_reply(style, {400, "invalid_json", "请求体不是合法 JSON：" + parsed.error()});
    const auto model = parsed->is_object() ? parsed->find("model") : parsed->end();
    if (!parsed->is_object() || model == parsed->end() || !model->is_string()) {
        co_return error_reply(style, {400, "missing_model", "缺少 model 字段"});
    }
    auto candidates =
        resolve_model(state, model->get_ref<const std::string&>(), style, request_needs(*parsed));
    if (!candidates) co_return error_reply(style, std::move(candidates.error()));

    ForwardRequest request;
    request.style = style;
    request.path = std::move(path);
    const auto stream = parsed->find("stream");
    request.stream = stream != parsed->end() && stream->is_boolean() && stream->get<bool>();
    request.body = std::move(*parsed);
    co_return co_await walk_candidates(context, request, **candidates);
}

}  // namespace

asio::awaitable<GatewayResponse> proxy_openai(ProxyContext context, std::string path, HeaderMap headers,
                                              std::string body) {
    co_return co_await proxy(std::move(context), ApiStyle::openai, std::move(path), std::move(headers),
                             std::move(body));
}

asio::awaitable<GatewayResponse> proxy_anthropic(ProxyContext context, HeaderMap headers, std::string body) {
    co_return co_await proxy(std::move(context), ApiStyle::anthropic, std::string(), std::move(headers),
                             std::move(body));
}

// g++ 12 reports the coroutine frames of the functions below as freed by a mismatched operator delete: a
// false positive of its coroutine lowering (each frame is allocated and freed by the awaitable's own pair).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// A candidate after admission: the row of its attempt, or why it may not be tried now.
struct Admission {
    std::optional<UsageRowGuard> row;
    std::string refusal;
};

// Admits one candidate: its account's block and local limits are checked and, when nothing stands in the
// way, the attempt's pending row is written. One request at a time across the gateway, everything read and
// written in one transaction of the ledger. An error: the ledger failed.
asio::awaitable<std::expected<Admission, std::string>> admit(GatewayState& state,
                                                             const Candidate& candidate) {
    const Account& account = *candidate.account;
    const auto admission_turn = co_await state.admission().lock();
    const UtcTime now = UtcTime::now();
    std::string refusal;
    using RowId = std::optional<std::int64_t>;  // nothing: refused, for the reason in `refusal`
    auto row_id = ledger_transaction<RowId>(
        state.ledger(), [&](LedgerTransaction& transaction) -> std::expected<RowId, std::string> {
            if (const auto block = transaction.block_of(account.id, now); block && *block) {
                const Block& blocked = **block;
                refusal = account.id + " 暂停到 " + local_time_text(blocked.until, "%H:%M") + "（" +
                          blocked.reason + "）";
                return std::nullopt;
            }
            auto limited = check_local_limits(state, transaction, account, now);
            if (!limited) return std::unexpected(std::move(limited.error()));
            if (*limited) {
                refusal = account.id + " " + **limited;
                return std::nullopt;
            }
            auto begun = transaction.begin(account.id, candidate.model, now);
            if (!begun) return std::unexpected(std::move(begun.error()));
            return *begun;
        });
    if (!row_id) co_return std::unexpected(std::move(row_id.error()));
    Admission admission;
    if (*row_id) {
        admission.row.emplace(state.ledger_handle(), **row_id);
    } else {
        admission.refusal = std::move(refusal);
    }
    co_return admission;
}

// Whether the request is one whose stream's usage the gateway wants: an OpenAI-style streamed chat.
bool asks_stream_usage(const ForwardRequest& request) {
    return request.style == ApiStyle::openai && request.stream && is_chat_path(request.path);
}

// The model request one candidate gets: the client's body with the candidate's model (and usage asked for
// in an OpenAI-style streamed chat), to the account's address for the client's API style.
HttpRequest outbound_request(const ForwardRequest& request, const Candidate& candidate,
                             std::string_view key) {
    const Account& account = *candidate.account;
    std::string body =
        gateway_json_dump(upstream_body(request.body, candidate.model, asks_stream_usage(request)));
    // Resolution gives the Anthropic-style routes only accounts with an Anthropic address, so value() finds
    // one.
    std::string url = request.style == ApiStyle::anthropic
                          ? anthropic_upstream_url(account.anthropic_base_url.value(), "v1/messages")
                          : upstream_url(account.base_url, request.path);
    return model_request(std::move(url), key, std::move(body), request.style, account.provider_id);
}

// Whether an answer fails over, and what that does to its account: 402 and 429 always; the other failing
// statuses only while a later candidate remains, as the last one's answer is relayed whatever it is.
asio::awaitable<std::optional<FailOver>> fail_over_of(HttpResponse& answer, const Candidate& candidate,
                                                      bool is_last, UtcTime answered) {
    const std::uint16_t status = answer.status();
    if (status == 402 || status == 429) {
        co_return co_await quota_fail_over(answer, *candidate.account, answered);
    }
    if (is_last) co_return std::nullopt;
    co_return status_fail_over(status, candidate);
}

// An attempt whose answer is not relayed, with the note the request's notes keep for it.
struct PassedOver {
    std::string note;
};

// Blocks the account while the gateway still lists it. An account removed while its request was under way
// has had its ledger entries forgotten, and a block written now would pause a later account given its id;
// a removal that lands while the block is written has it lifted again.
void block_listed(const GatewayState& state, const Account& account, UtcTime until, std::string_view reason,
                  UtcTime answered) {
    if (!state.lists(account)) return;
    best_effort_ledger_write(ledger_block(state.ledger(), account.id, until, reason));
    if (!state.lists(account))
        best_effort_ledger_write(ledger_block(state.ledger(), account.id, answered, ""));
}

// Leaves an answer that fails over: drops it, blocks the account when the failure calls for it and discards
// the attempt's row.
PassedOver pass_over(const GatewayState& state, HttpResponse& answer, UsageRowGuard& row,
                     const Account& account, FailOver fail_over, UtcTime answered) {
    answer.abort();
    if (fail_over.block_seconds) {
        block_listed(state, account, after_seconds(answered, *fail_over.block_seconds),
                     fail_over.block_reason, answered);
    }
    best_effort_ledger_write(row.discard());
    return {std::move(fail_over.note)};
}

// Settles what the chosen answer shows before it is relayed: a success whose quota headers report the quota
// used up blocks its account until the reported end; the row of any other answer is discarded, as only a
// success counts.
void settle_chosen_answer(const GatewayState& state, const HttpResponse& answer, UsageRowGuard& row,
                          const Account& account, UtcTime answered) {
    if (answer.status() >= 200 && answer.status() <= 299) {
        const auto& headers = answer.headers().fields();
        if (auto exhausted = parse_quota_headers(headers, account.quota_headers, answered)) {
            block_listed(state, account, exhausted->ends_at,
                         "平台响应头 " + exhausted->header + " 显示额度已用完", answered);
        }
    } else {
        best_effort_ledger_write(row.discard());
    }
}

// Asks for a fresh quota reading of the chosen account and relays its answer as the client's reply.
asio::awaitable<GatewayResponse> relay_chosen(const ProxyContext& context, const ForwardRequest& request,
                                              const Candidate& candidate, HttpResponse answer,
                                              UsageRowGuard row, std::uint64_t prompt_estimate) {
    const Account& account = *candidate.account;
    if (context.refresh_quota) {
        context.refresh_quota(co_await asio::this_coro::executor, context.state, account.id);
    }
    // Built apart from the co_await: g++ 12 destroys braced temporaries of a co_await expression twice.
    RelayHandoff handoff{context.state,  account.id + "/" + candidate.model,
                         std::move(row), prompt_estimate,
                         request.stream, adds_stream_usage(request.body, asks_stream_usage(request)),
                         request.style};
    co_return co_await relay_response(std::move(answer), std::move(handoff));
}

// Where an admitted candidate's attempt ended: the client's reply, or passed over.
using AttemptEnd = std::variant<GatewayResponse, PassedOver>;

// Sends the request to one admitted candidate and deals with its answer: passed over when the connection
// fails or the answer fails over, else relayed.
asio::awaitable<AttemptEnd> attempt(const ProxyContext& context, const ForwardRequest& request,
                                    const Candidate& candidate, std::string_view key, UsageRowGuard row,
                                    bool is_last) {
    GatewayState& state = *context.state;
    const Account& account = *candidate.account;
    HttpRequest outbound = outbound_request(request, candidate, key);
    const std::uint64_t prompt_estimate = outbound.body.size() / 4;
    row.mark_sent();
    auto answer = co_await state.http().send(std::move(outbound));
    if (!answer) {
        best_effort_ledger_write(row.discard());
        co_return PassedOver{account.id + " 连接失败：" + answer.error().text};
    }
    const UtcTime answered = UtcTime::now();
    std::optional<FailOver> fail_over = co_await fail_over_of(*answer, candidate, is_last, answered);
    if (fail_over) {
        co_return pass_over(state, *answer, row, account, std::move(*fail_over), answered);
    }
    settle_chosen_answer(state, *answer, row, account, answered);
    co_return co_await relay_chosen(context, request, candidate, std::move(*answer), std::move(row),
                                    prompt_estimate);
}

std::string untried_note(std::size_t untried) {
    return "已尝试 " + std::to_string(max_upstream_attempts) + " 次，其余 " + std::to_string(untried) +
           " 个未试";
}

}  // namespace

asio::awaitable<GatewayResponse> walk_candidates(const ProxyContext& context, const ForwardRequest& request,
                                                 const std::vector<Candidate>& candidates) {
    GatewayState& state = *context.state;
    std::size_t attempts = 0;
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (attempts >= max_upstream_attempts) {
            notes.push_back(untried_note(candidates.size() - i));
            break;
        }
        auto admission = co_await admit(state, candidate);
        if (!admission) co_return error_reply(request.style, {500, "ledger", std::move(admission.error())});
        if (!admission->row) {
            notes.push_back(std::move(admission->refusal));
            continue;
        }
        const auto key = state.keys().read_secret(candidate.account->id);
        if (!key) {
            best_effort_ledger_write(admission->row->discard());
            notes.push_back(candidate.account->id + " 在钥匙串里没有 Key");
            continue;
        }
        ++attempts;
        AttemptEnd end = co_await attempt(context, request, candidate, *key, std::move(*admission->row),
                                          i + 1 == candidates.size());
        if (auto* reply = std::get_if<GatewayResponse>(&end)) co_return std::move(*reply);
        notes.push_back(std::move(std::get<PassedOver>(end).note));
    }
    co_return error_reply(request.style,
                          {429, "local_quota_reached", "没有可用的账号：" + join_notes(notes)});
}
#pragma GCC diagnostic pop

}  // namespace qn
