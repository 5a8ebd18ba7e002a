#include "core/gateway/upstream_forwarding.hpp"

#include <time.h>

#include <array>
#include <optional>
#include <utility>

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
#include "core/ledger/usage_row_guard.hpp"

namespace qn {

namespace {

// An instant in the computer's local time zone, as "%H:%M".
std::string local_hours_minutes(UtcTime instant) {
    const time_t seconds = static_cast<time_t>(instant.seconds.time_since_epoch().count());
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    std::array<char, 16> text{};
    const std::size_t length = strftime(text.data(), text.size(), "%H:%M", &local);
    return std::string(text.data(), length);
}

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

// What the admission of one candidate decided: the row of the admitted attempt, or why it was not admitted.
struct Admission {
    std::optional<std::int64_t> row_id;
    std::string refusal;
};
using Admitted = std::expected<Admission, std::string>;

std::string join_notes(const std::vector<std::string>& notes) {
    std::string joined;
    for (const auto& note : notes) {
        if (!joined.empty()) joined += "；";
        joined += note;
    }
    return joined;
}

asio::awaitable<GatewayResponse> proxy(ProxyContext context, ApiStyle style, std::string path, HeaderMap headers,
                                       std::string body) {
    GatewayState& state = *context.state;
    if (!check_local_key(state.local_key(), headers)) {
        co_return error_reply(style, {401, "invalid_api_key", std::string(local_key_refusal)});
    }
    auto parsed = parse_outside_json(body);
    if (!parsed) co_return error_reply(style, {400, "invalid_json", "请求体不是合法 JSON：" + parsed.error()});
    const auto model = parsed->is_object() ? parsed->find("model") : parsed->end();
    if (!parsed->is_object() || model == parsed->end() || !model->is_string()) {
        co_return error_reply(style, {400, "missing_model", "缺少 model 字段"});
    }
    auto candidates = resolve_model(state, model->get_ref<const std::string&>(), style, request_needs(*parsed));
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
    co_return co_await proxy(std::move(context), ApiStyle::openai, std::move(path), std::move(headers), std::move(body));
}

asio::awaitable<GatewayResponse> proxy_anthropic(ProxyContext context, HeaderMap headers, std::string body) {
    co_return co_await proxy(std::move(context), ApiStyle::anthropic, std::string(), std::move(headers), std::move(body));
}

// g++ 12 reports the coroutine frame of this function as freed by a mismatched operator delete: a false
// positive of its coroutine lowering (the frame is allocated and freed by the awaitable's own pair).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<GatewayResponse> walk_candidates(const ProxyContext& context, const ForwardRequest& request,
                                                 const std::vector<Candidate>& candidates) {
    GatewayState& state = *context.state;
    Ledger& ledger = state.ledger();
    const bool ask_stream_usage = request.style == ApiStyle::openai && request.stream && is_chat_path(request.path);
    std::size_t attempts = 0;
    std::vector<std::string> notes;

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        const Account& account = *candidate.account;
        if (attempts >= max_upstream_attempts) {
            notes.push_back("已尝试 " + std::to_string(max_upstream_attempts) + " 次，其余 " +
                            std::to_string(candidates.size() - i) + " 个未试");
            break;
        }
        const bool is_last = i + 1 == candidates.size();

        // Admission: block, limits and the pending row, one request at a time across the gateway, read and
        // written in one transaction of the ledger.
        std::optional<UsageRowGuard> row;
        {
            const auto admission = co_await state.admission().lock();
            const UtcTime now = UtcTime::now();
            auto admitted =
                ledger_transaction<Admission>(ledger, [&](LedgerTransaction& transaction) -> Admitted {
                    auto refused = [](std::string why) {
                        return Admission{.row_id = std::nullopt, .refusal = std::move(why)};
                    };
                    if (const auto block = transaction.block_of(account.id, now); block && *block) {
                        return refused(account.id + " 暂停到 " + local_hours_minutes((*block)->until) + "（" +
                                       (*block)->reason + "）");
                    }
                    auto refusal = check_local_limits(state, transaction, account, now);
                    if (!refusal) return std::unexpected(std::move(refusal.error()));
                    if (*refusal) return refused(account.id + " " + **refusal);
                    auto begun = transaction.begin(account.id, candidate.model, now);
                    if (!begun) return std::unexpected(std::move(begun.error()));
                    return Admission{.row_id = *begun, .refusal = {}};
                });
            if (!admitted)
                co_return error_reply(request.style, {500, "ledger", std::move(admitted.error())});
            if (!admitted->row_id) {
                notes.push_back(std::move(admitted->refusal));
                continue;
            }
            row.emplace(state.ledger_handle(), *admitted->row_id);
        }

        const auto key = state.keys().read_secret(account.id);
        if (!key) {
            (void)row->discard();
            notes.push_back(account.id + " 在钥匙串里没有 Key");
            continue;
        }
        ++attempts;

        const std::string body = gateway_json_dump(upstream_body(request.body, candidate.model, ask_stream_usage));
        const std::uint64_t prompt_estimate = body.size() / 4;
        std::string url = request.style == ApiStyle::anthropic
                              ? anthropic_upstream_url(account.anthropic_base_url.value_or(""), "v1/messages")
                              : upstream_url(account.base_url, request.path);
        HttpRequest outbound = model_request(std::move(url), *key, body, request.style, account.provider_id);
        row->mark_sent();
        auto answer = co_await state.http().send(std::move(outbound));
        if (!answer) {
            (void)row->discard();
            notes.push_back(account.id + " 连接失败：" + answer.error().text);
            continue;
        }
        const UtcTime answered = UtcTime::now();
        const std::uint16_t status = answer->status();

        std::optional<FailOver> fail_over;
        if (status == 402 || status == 429) {
            fail_over = co_await quota_fail_over(*answer, account, answered);
        } else if (!is_last) {
            fail_over = status_fail_over(status, candidate);
        }
        if (fail_over) {
            answer->abort();
            if (fail_over->block_seconds) {
                (void)ledger_block(ledger, account.id, after_seconds(answered, *fail_over->block_seconds),
                                   fail_over->block_reason);
            }
            (void)row->discard();
            notes.push_back(std::move(fail_over->note));
            continue;
        }

        if (status >= 200 && status <= 299) {
            if (auto exhausted = parse_quota_headers(answer->headers().fields(), account.quota_headers, answered)) {
                (void)ledger_block(ledger, account.id, exhausted->ends_at,
                                   "平台响应头 " + exhausted->header + " 显示额度已用完");
            }
        } else {
            (void)row->discard();
        }
        if (context.refresh_quota) context.refresh_quota(co_await asio::this_coro::executor, context.state, account.id);
        // Built apart from the co_await: g++ 12 destroys braced temporaries of a co_await expression twice.
        RelayHandoff handoff{context.state, account.id + "/" + candidate.model, std::move(*row), prompt_estimate,
                             request.stream, request.style};
        HttpResponse chosen = std::move(*answer);
        co_return co_await relay_response(std::move(chosen), std::move(handoff));
    }
    co_return error_reply(request.style, {429, "local_quota_reached", "没有可用的账号：" + join_notes(notes)});
}
#pragma GCC diagnostic pop

}  // namespace qn
