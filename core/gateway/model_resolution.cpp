// The three forms of a requested name ("auto", "<account id>/<model>", a plain name) and their refusals.
#include "core/gateway/model_resolution.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/gateway/offer_accounts.hpp"
#include "core/text/ascii_case.hpp"

namespace qn {

namespace {

// A candidate as (account id, upstream model), the identity repeats are judged by.
using CandidateKey = std::pair<std::string_view, std::string_view>;

// std::pair has no std::hash, so the set of seen candidates needs this one. Shifting the first
// hash into the second makes the result depend on order, so (a, b) and (b, a) normally land apart,
// and two equal halves do not cancel to zero as a plain XOR would.
struct CandidateKeyHash {
    std::size_t operator()(const CandidateKey& key) const noexcept {
        const std::size_t first = std::hash<std::string_view>{}(key.first);
        const std::size_t second = std::hash<std::string_view>{}(key.second);
        return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
};

// The candidates of one resolution, kept as references into the snapshots until the end. The snapshots and
// the requested text outlive it; each kept candidate shares ownership of the account snapshot.
class CandidatePicks {
public:
    // The first addition fixes a candidate's place in the order; a later repeat of the same
    // account id and upstream model is dropped. The same account under another upstream model
    // counts as a new candidate.
    void add(const Account& account, std::string_view model) {
        if (seen_.emplace(account.id, model).second) picks_.emplace_back(&account, model);
    }

    [[nodiscard]] bool empty() const { return picks_.empty(); }

    // Turns the picks into candidates that stand on their own: the model text is copied, so they
    // no longer depend on the directory or the requested text. `accounts` must be the snapshot the
    // picked accounts came from.
    [[nodiscard]] std::vector<Candidate> materialise(
        const std::shared_ptr<const AccountList>& accounts) const {
        std::vector<Candidate> candidates;
        candidates.reserve(picks_.size());
        for (const auto& [account, model] : picks_) {
            // The aliasing constructor points at one account but holds a reference on the whole
            // list, so no Account is copied and a later set_accounts cannot free it while a
            // request still uses it.
            candidates.push_back({std::shared_ptr<const Account>(accounts, account), std::string(model)});
        }
        return candidates;
    }

private:
    std::vector<std::pair<const Account*, std::string_view>> picks_;
    std::unordered_set<CandidateKey, CandidateKeyHash> seen_;
};

// The type is checked to be a string before get_ref, which throws on any other JSON type.
bool is_image_part(const nlohmann::json& part) {
    if (!part.is_object()) return false;
    const auto type = part.find("type");
    if (type == part.end() || !type->is_string()) return false;
    const auto& text = type->get_ref<const std::string&>();
    return text == "image" || text == "image_url" || text == "input_image";
}

// Looks only at messages[i].content when it is an array of parts. Content given as a plain string
// has no parts and counts as no image.
bool has_image(const nlohmann::json& body) {
    const auto messages = body.find("messages");
    if (messages == body.end() || !messages->is_array()) return false;
    return std::ranges::any_of(*messages, [](const nlohmann::json& message) {
        if (!message.is_object()) return false;
        const auto content = message.find("content");
        return content != message.end() && content->is_array() &&
               std::ranges::any_of(*content, is_image_part);
    });
}

// Matches the whole name in any letter case, so "AUTO" counts while "auto/x" does not.
bool is_auto(std::string_view requested) {
    return requested.size() == 4 && equals_ignoring_ascii_case(requested, "auto");
}

// The account must name the model exactly. One with an empty model list never matches here, though
// OfferAccounts can still pick it through a directory offer.
bool direct_match(const Account& account, std::string_view requested) {
    return account.enabled && accepts_model(account, requested) &&
           std::ranges::find(account.models, requested) != account.models.end();
}

GatewayError no_free_model(ApiStyle style) {
    return {404, "no_free_model",
            style == ApiStyle::anthropic
                ? "已启用的账号里没有能走 Claude 接口的免费模型，请改用 OpenAI 接口，或先添加有原生 Claude "
                  "接口的供应商账号（见“接入工具”页）"
                : "已启用的账号里没有符合要求的免费模型，请先在“我的账号”添加 Key 并测试连接"};
}

GatewayError account_disabled(std::string_view prefix) {
    return {403, "account_disabled", "账号 " + std::string(prefix) + " 已停用"};
}

// Serves both an account named by prefix and a plain name that only accounts without an Anthropic
// address list.
GatewayError claude_api_unavailable(std::string_view label) {
    return {400, "claude_api_unavailable",
            std::string(label) + " 没有原生 Claude 接口，请改用 OpenAI 接口（Base URL 加 /v1）"};
}

GatewayError model_not_found(std::string_view requested) {
    return {404, "model_not_found",
            "已启用的账号里没有提供模型 " + std::string(requested) +
                "。可以用 GET /v1/models 查看可用模型，或写成 <账号>/<模型> 指定账号"};
}

// The order is the directory's entries, then each entry's offers, then the accounts serving that
// offer. A pair reached through two entries keeps its earlier place.
std::vector<Candidate> auto_candidates(const std::shared_ptr<const AccountList>& accounts,
                                       const ModelDirectory& directory, ApiStyle style, RequestNeeds needs) {
    OfferAccounts serving(*accounts, style);
    CandidatePicks picks;
    for (const ModelEntry& entry : directory) {
        // A need only excludes: an entry that supports tools or images stays in the list for
        // requests that use neither.
        if ((needs.tools && !entry.tools) || (needs.image && !entry.image)) continue;
        for (const Offer& offer : entry.offers) {
            serving.for_each(offer, [&](const Account& account) { picks.add(account, offer.model); });
        }
    }
    return picks.materialise(accounts);
}

// The builder passed to find_or_make uses the same two snapshots that are given as its key, so the
// list matches what it is stored under. An empty list becomes the refusal here, which keeps the
// promise that success is never empty.
std::expected<CandidateList, GatewayError> resolve_auto(const GatewayState& state,
                                                        const std::shared_ptr<const AccountList>& accounts,
                                                        ApiStyle style, RequestNeeds needs) {
    const auto directory = state.directory();
    auto list = state.auto_candidates().find_or_make(accounts, directory, style, needs, [&] {
        return auto_candidates(accounts, *directory, style, needs);
    });
    if (list->empty()) return std::unexpected(no_free_model(style));
    return list;
}

// Accounts that list the name themselves come first, in account order, followed by those reached
// through the directory's first matching entry, possibly under a different upstream name.
std::expected<CandidateList, GatewayError> resolve_plain(const GatewayState& state,
                                                         const std::shared_ptr<const AccountList>& accounts,
                                                         std::string_view requested, ApiStyle style) {
    CandidatePicks picks;
    const Account* first_direct = nullptr;
    for (const Account& account : *accounts) {
        if (!direct_match(account, requested)) continue;
        // Remembered even when the account cannot serve this style, so that an empty result can be
        // told apart from an unknown model.
        if (!first_direct) first_direct = &account;
        if (style == ApiStyle::openai || account.anthropic_base_url) picks.add(account, requested);
    }

    // This handle must live until materialise has run: `entry` and the picked model names point
    // into the directory snapshot.
    const auto directory = state.directory_index();
    if (const ModelEntry* entry = directory->first_match(requested)) {
        OfferAccounts serving(*accounts, style);
        for (const Offer& offer : entry->offers) {
            serving.for_each(offer, [&](const Account& account) { picks.add(account, offer.model); });
        }
    }

    if (!picks.empty()) return std::make_shared<const std::vector<Candidate>>(picks.materialise(accounts));
    // For an Anthropic request, a model listed only by accounts without that address gets the 400
    // naming the first of them; the 404 is left for a name no enabled account lists.
    if (first_direct) return std::unexpected(claude_api_unavailable(first_direct->label));
    return std::unexpected(model_not_found(requested));
}

}  // namespace

// A body that is not an object needs nothing, and an empty tools array counts as no tools.
RequestNeeds request_needs(const nlohmann::json& body) {
    if (!body.is_object()) return {};
    const auto tools = body.find("tools");
    return {.tools = tools != body.end() && tools->is_array() && !tools->empty(), .image = has_image(body)};
}

// One accounts snapshot serves the whole resolution, so a concurrent set_accounts cannot mix two
// lists. `needs` affects only "auto"; a client that names a model gets it whatever the body holds.
std::expected<CandidateList, GatewayError> resolve_model(const GatewayState& state,
                                                         std::string_view requested, ApiStyle style,
                                                         RequestNeeds needs) {
    const auto accounts = state.accounts();
    if (is_auto(requested)) return resolve_auto(state, accounts, style, needs);

    // Only the first slash splits: "a1/org/m" asks account "a1" for "org/m". When the prefix is no
    // account id, the whole text is tried as a plain name, so models with a slash in their own
    // name still resolve.
    if (const std::size_t slash = requested.find('/'); slash != std::string_view::npos) {
        const std::string_view prefix = requested.substr(0, slash);
        const auto named = std::ranges::find(*accounts, prefix, &Account::id);
        if (named != accounts->end()) {
            if (!named->enabled) return std::unexpected(account_disabled(prefix));
            if (style == ApiStyle::anthropic && !named->anthropic_base_url)
                return std::unexpected(claude_api_unavailable(named->label));
            // Naming an account gives exactly one candidate. The text after the slash is passed on
            // as written, without consulting the account's model list or suffix.
            return std::make_shared<const std::vector<Candidate>>(
                std::vector<Candidate>{{std::shared_ptr<const Account>(accounts, &*named),
                                        std::string(requested.substr(slash + 1))}});
        }
    }
    return resolve_plain(state, accounts, requested, style);
}

}  // namespace qn
