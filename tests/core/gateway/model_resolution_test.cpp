// Tests of model resolution: the candidates of "auto", account-qualified and plain names (needs, Claude
// addresses, repeats), the error replies, the reused "auto" order, the directory index.
#include "core/gateway/model_resolution.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/gateway/offer_accounts.hpp"
#include "tests/core/gateway/state_with_ledger.hpp"

namespace qn {
namespace {

using enum ApiStyle;

// The label differs from the id so that error texts can be told apart: a disabled account is named
// by its id, a missing Claude address by the label.
Account account(std::string id, std::string provider, std::string label,
                std::vector<std::string> models = {}) {
    Account a;
    a.id = std::move(id);
    a.provider_id = std::move(provider);
    a.label = std::move(label);
    a.models = std::move(models);
    return a;
}

// Tools and images are off unless given, so an entry must opt in before "auto" picks it for a
// request with such needs.
ModelEntry entry(std::string id, std::string name, std::vector<Offer> offers, bool tools = false,
                 bool image = false) {
    return {std::move(id), std::move(name), std::move(offers), 0, tools, image};
}

// Each account shows one serving rule. ds has neither list nor suffix and serves any deepseek
// offer; it is also the only one with a Claude address. or takes only openrouter models ending in
// ":free". or-2 and gq serve just what they list. off is disabled and must never turn up, though
// its list contains "custom-model".
std::vector<Account> fixture_accounts() {
    auto ds = account("ds", "deepseek", "DeepSeek");
    ds.anthropic_base_url = "https://ds.example/anthropic";
    auto free_router = account("or", "openrouter", "OpenRouter");
    free_router.model_suffix = ":free";
    auto listed_router = account("or-2", "openrouter", "OpenRouter 2", {"m-x:free", "custom-model"});
    auto off = account("off", "deepseek", "Off", {"custom-model"});
    off.enabled = false;
    return {ds, free_router, listed_router, off, account("gq", "groq", "Groq", {"custom-model"})};
}

// Highest quality first, as the directory keeps it.
std::vector<ModelEntry> fixture_directory() {
    // The entries overlap on purpose: two share the name "Alpha Chat", and "alpha-groq" is both
    // the upstream model of the third entry and the last id segment of the fifth. No account
    // serves the third entry, as gq does not list its model, nor the "beta-paid" offer, which
    // lacks the suffix and is on no list.
    return {
        entry("vendor/Alpha-Chat", "Alpha Chat",
              {{"openrouter", "vendor/alpha:free", true}, {"deepseek", "alpha", false}}, true),
        entry("vendor/beta", "vendor/beta",
              {{"deepseek", "beta", true},
               {"openrouter", "beta-paid", false},
               {"openrouter", "m-x:free", true}},
              false, true),
        entry("other/alpha", "Alpha Chat", {{"groq", "alpha-groq", true}}),
        entry("vendor/dup", "vendor/dup", {{"deepseek", "dup", true}, {"deepseek", "dup", false}}),
        entry("x/alpha-groq", "x/alpha-groq", {{"deepseek", "alpha-groq-ds", true}}),
    };
}

// Writes each candidate as account id, colon, model. A model may contain a colon itself, as in
// "or:vendor/alpha:free", so the text is for comparing whole and not for splitting.
std::vector<std::string> names(const std::vector<Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.account->id + ":" + c.model);
    return out;
}

struct ResolveCase {
    const char* name;
    std::string requested;
    ApiStyle style = openai;
    RequestNeeds needs{};
    std::vector<std::string> expected{};  // empty: an error
    // Status, code and message are read only for rows whose expected list is empty; the success
    // rows leave them out.
    std::uint16_t status = 0;
    std::string code{};
    std::string message{};
};

const std::string no_free_openai =
    "已启用的账号里没有符合要求的免费模型，请先在“我的账号”添加 Key 并测试连接";
const std::string no_free_anthropic =
    "已启用的账号里没有能走 Claude 接口的免费模型，请改用 OpenAI 接口，或先添加有原生 Claude "
    "接口的供应商账号（见“接入工具”页）";
// Takes the name as the client sent it, so " auto" keeps its blank in the message.
std::string not_found(const std::string& name) {
    return "已启用的账号里没有提供模型 " + name +
           "。可以用 GET /v1/models 查看可用模型，或写成 <账号>/<模型> 指定账号";
}
// For a plain name the label is that of the first enabled account listing the model, which is
// "OpenRouter 2" for "custom-model".
std::string no_claude(const std::string& label) {
    return label + " 没有原生 Claude 接口，请改用 OpenAI 接口（Base URL 加 /v1）";
}

// Order is entry by entry, then offer by offer, then account by account. The first entry gives or
// and ds, the second gives ds and then or and or-2 for "m-x:free". The third gives nobody, and the
// two equal offers of "vendor/dup" give one candidate. The flag in an offer's last place does not
// matter here: "ds:alpha" comes from an offer with false.
const std::vector<std::string> all_auto = {"or:vendor/alpha:free", "ds:alpha",      "ds:beta",
                                           "or:m-x:free",          "or-2:m-x:free", "ds:dup",
                                           "ds:alpha-groq-ds"};

// A name splits at its first slash only if the part before it is an account id; the rest is then
// used as it stands, without a look at lists or suffix. Otherwise accounts listing the exact name
// come first, then the first matching directory entry. So "m-x:free" gives or-2, then ds:beta and
// or, with the repeat of or-2 dropped. "alpha-groq" fails although ds could serve the fifth entry,
// because the third matches first and no later entry is tried.
const ResolveCase resolve_cases[] = {
    {"auto_in_directory_order_offer_major", "auto", openai, {}, all_auto},
    {"auto_any_letter_case", "AuTo", openai, {}, all_auto},
    {"auto_with_blank_is_a_plain_name", " auto", openai, {}, {}, 404, "model_not_found", not_found(" auto")},
    {"auto_tools_skips_entries_without_tools",
     "auto",
     openai,
     {.tools = true},
     {"or:vendor/alpha:free", "ds:alpha"}},
    {"auto_image_skips_entries_without_images",
     "auto",
     openai,
     {.image = true},
     {"ds:beta", "or:m-x:free", "or-2:m-x:free"}},
    {"auto_anthropic_only_accounts_with_claude_address",
     "Auto",
     anthropic,
     {},
     {"ds:alpha", "ds:beta", "ds:dup", "ds:alpha-groq-ds"}},
    {"auto_nothing_fits",
     "auto",
     openai,
     {.tools = true, .image = true},
     {},
     404,
     "no_free_model",
     no_free_openai},
    {"auto_nothing_fits_anthropic",
     "auto",
     anthropic,
     {.tools = true, .image = true},
     {},
     404,
     "no_free_model",
     no_free_anthropic},
    {"qualified_keeps_later_slashes", "gq/custom-model/x", openai, {}, {"gq:custom-model/x"}},
    {"qualified_ignores_models_and_suffix", "or/anything", openai, {}, {"or:anything"}},
    {"qualified_empty_model", "ds/", openai, {}, {"ds:"}},
    {"qualified_disabled_account",
     "off/custom-model",
     openai,
     {},
     {},
     403,
     "account_disabled",
     "账号 off 已停用"},
    {"qualified_without_claude_address",
     "or/x",
     anthropic,
     {},
     {},
     400,
     "claude_api_unavailable",
     no_claude("OpenRouter")},
    {"unknown_prefix_is_a_plain_name",
     "vendor/beta",
     openai,
     {},
     {"ds:beta", "or:m-x:free", "or-2:m-x:free"}},
    {"unknown_prefix_never_split_later",
     "nobody/gq/x",
     openai,
     {},
     {},
     404,
     "model_not_found",
     not_found("nobody/gq/x")},
    {"plain_direct_accounts_in_order", "custom-model", openai, {}, {"or-2:custom-model", "gq:custom-model"}},
    {"plain_direct_is_case_sensitive",
     "CUSTOM-MODEL",
     openai,
     {},
     {},
     404,
     "model_not_found",
     not_found("CUSTOM-MODEL")},
    {"plain_direct_without_claude_address",
     "custom-model",
     anthropic,
     {},
     {},
     400,
     "claude_api_unavailable",
     no_claude("OpenRouter 2")},
    {"plain_by_display_name_trimmed_any_case",
     "\u3000 ALPHA CHAT\t",
     openai,
     {},
     {"or:vendor/alpha:free", "ds:alpha"}},
    {"plain_by_id", "VENDOR/alpha-chat", openai, {}, {"or:vendor/alpha:free", "ds:alpha"}},
    {"plain_by_last_id_segment", "Alpha-Chat", openai, {}, {"or:vendor/alpha:free", "ds:alpha"}},
    {"plain_direct_then_directory_without_repeats",
     "m-x:free",
     openai,
     {},
     {"or-2:m-x:free", "ds:beta", "or:m-x:free"}},
    {"plain_two_offers_same_model_once", "vendor/dup", openai, {}, {"ds:dup"}},
    {"plain_only_first_matching_entry",
     "alpha-groq",
     openai,
     {},
     {},
     404,
     "model_not_found",
     not_found("alpha-groq")},
    {"plain_needs_do_not_narrow",
     "vendor/beta",
     openai,
     {.tools = true},
     {"ds:beta", "or:m-x:free", "or-2:m-x:free"}},
};

using ResolveState = test::StateWithLedger;

// Joins the state fixture with a table row as parameter, so every row runs as its own test on a
// new state and nothing kept from one resolution reaches the next.
class ResolveTable : public ResolveState, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTable, Resolves) {
    const ResolveCase& c = GetParam();
    state->set_accounts(fixture_accounts());
    state->set_model_directory(fixture_directory());
    const auto result = resolve_model(*state, c.requested, c.style, c.needs);
    if (!c.expected.empty()) {
        // The streamed text is evaluated only when the assertion fails, which is the one case
        // where result holds an error to read. The ASSERT_FALSE below relies on the same rule to
        // print the candidates.
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(names(**result), c.expected);
        return;
    }
    ASSERT_FALSE(result.has_value()) << ::testing::PrintToString(names(**result));
    EXPECT_EQ(result.error().status, c.status);
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.message);
}

// The row names become part of the test names, where GoogleTest wants unique names of letters,
// digits and underscores; hence no blanks or dashes in them.
INSTANTIATE_TEST_SUITE_P(ModelResolution, ResolveTable, ::testing::ValuesIn(resolve_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A request may still be using its candidates when the accounts are replaced. No directory is set,
// so the result comes only from accounts listing the name, with or-2 (index 2 of the fixture)
// first.
TEST_F(ResolveState, CandidatesKeepTheAccountsAsResolvedAlive) {
    state->set_accounts(fixture_accounts());
    const auto result = resolve_model(*state, "custom-model", openai, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*(*result)->front().account, fixture_accounts()[2]);
    state->set_accounts({});
    // The state has no accounts any more, so this read works only if the result itself keeps the
    // old accounts alive.
    EXPECT_EQ((*result)->front().account->label, "OpenRouter 2");
}

// "auto" as every request kind resolves it: both routes, each combination of needs (an error as its code).
std::vector<std::vector<std::string>> auto_orders(const GatewayState& state) {
    // Gives eight lists, two routes times four combinations of needs, in a fixed order so that two
    // states can be compared position by position.
    std::vector<std::vector<std::string>> orders;
    for (const ApiStyle style : {openai, anthropic}) {
        for (const bool tools : {false, true}) {
            for (const bool image : {false, true}) {
                const auto result = resolve_model(state, "auto", style, {.tools = tools, .image = image});
                // An error becomes a list with one marked text, so that a failed resolution
                // differs from an empty candidate list and from another error code.
                orders.push_back(result ? names(**result)
                                        : std::vector<std::string>{"error " + result.error().code});
            }
        }
    }
    return orders;
}

// The changed state, which may have kept earlier orders, is compared with a new state that has
// nothing kept. A kept order that outlives a change would make the two differ.
TEST_F(ResolveState, ReusedAutoOrderEqualsAFreshResolutionAfterEveryChange) {
    state->set_accounts(fixture_accounts());
    state->set_model_directory(fixture_directory());
    // Equal addresses mean that the second call handed out the same list and did not build an
    // equal one. Both results are held during the comparison, so the address cannot have been
    // freed and given out again.
    const auto reused = [&] {
        const auto first = resolve_model(*state, "auto", openai, {});
        const auto again = resolve_model(*state, "auto", openai, {});
        return first && again && first->get() == again->get();
    };
    // Copies the accounts into the returned function, since the parameter is gone by the time the
    // change runs.
    const auto with_accounts = [](std::vector<Account> accounts) {
        return [accounts](GatewayState& s) { s.set_accounts(accounts); };
    };
    auto reversed = fixture_accounts();
    std::reverse(reversed.begin(), reversed.end());
    auto disabled = fixture_accounts();
    // Index 0 is ds, which provides most of the "auto" candidates and all of those for the Claude
    // route, so a stale order would show at once.
    disabled[0].enabled = false;
    auto added = fixture_accounts();
    // Lists the upstream model of the first entry, so the new account must appear near the front
    // of the order, right after or.
    added.push_back(account("or-3", "openrouter", "OpenRouter 3", {"vendor/alpha:free"}));
    auto reordered = fixture_directory();
    // Moves "vendor/beta" to the front, which changes the order of the candidates but not which
    // ones there are.
    std::swap(reordered[0], reordered[1]);
    auto fewer = fixture_directory();
    fewer.erase(fewer.begin());

    // The changes run in this order on one state and build on each other. After accounts or
    // directory were emptied, a step puts them back; without it the later steps would compare
    // nothing but errors.
    const std::pair<const char*, std::function<void(GatewayState&)>> changes[] = {
        {"accounts reordered", with_accounts(reversed)},
        {"an account disabled", with_accounts(disabled)},
        {"an account added", with_accounts(added)},
        {"every account removed", with_accounts({})},
        {"accounts back", with_accounts(fixture_accounts())},
        {"directory reordered", [&](GatewayState& s) { s.set_model_directory(reordered); }},
        {"directory entry removed", [&](GatewayState& s) { s.set_model_directory(fewer); }},
        {"directory emptied", [](GatewayState& s) { s.set_model_directory({}); }},
        {"directory back", [](GatewayState& s) { s.set_model_directory(fixture_directory()); }},
        {"quota result stored",
         [](GatewayState& s) {
             // The fresh state never receives this result, so equal orders show that a stored
             // quota result leaves the candidates of "auto" as they were; the list must also still
             // be reusable afterwards.
             QuotaItem used_up;
             used_up.label = "day";
             used_up.unit = "requests";
             used_up.gates_free = true;
             s.store_quota_check("ds", QuotaCheck{UtcTime::now(), {used_up}, {}});
         }},
    };
    for (const auto& [name, change] : changes) {
        (void)auto_orders(*state);  // every kind resolved and kept before the change
        change(*state);
        // Built from the state's current accounts and directory, so it differs from the changed
        // state only in what that one has kept.
        auto fresh =
            new_gateway_state(*state->accounts(), "k", ledger, std::make_shared<test::MemoryKeyStore>())
                .value();
        fresh->set_model_directory(*state->directory());
        EXPECT_EQ(auto_orders(*state), auto_orders(*fresh)) << name;
        // With no accounts or no directory "auto" ends in an error, and there is no list whose
        // reuse could be checked.
        if (!state->accounts()->empty() && !state->directory()->empty()) {
            EXPECT_TRUE(reused()) << name;
        }
    }
}

// Of the entries a name matches, the index finds the first in directory order (-1: none).
TEST(DirectoryIndex, FindsTheFirstEntryThatMatches) {
    const auto directory = std::make_shared<const ModelDirectory>(fixture_directory());
    const DirectoryIndex index(directory);
    // Where several entries fit, the position shows who wins: "alpha" is an upstream model of
    // entry 0 and the last id segment of entry 2, and gives 0. "alpha-groq" fits entries 2 and 4
    // and gives 2. "vendor" is only the start of some ids and matches nothing.
    const std::pair<const char*, int> cases[] = {
        {"vendor/alpha-chat", 0},
        {"alpha chat", 0},
        {"alpha-chat", 0},
        {"vendor/alpha:free", 0},
        {"alpha", 0},
        {"beta", 1},
        {"beta-paid", 1},
        {"m-x:free", 1},
        {"vendor/beta", 1},
        {"vendor/dup", 3},
        {"dup", 3},
        {"alpha-groq", 2},
        {"x/alpha-groq", 4},
        {"alpha-groq-ds", 4},
        {"other/alpha", 2},
        {"vendor", -1},
        {"", -1},
        {"nothing", -1},
    };
    for (const auto& [query, position] : cases) {
        // Compares addresses within the directory given to the index, because names alone could
        // not tell the two "Alpha Chat" entries apart.
        EXPECT_EQ(index.first_match(query), position < 0 ? nullptr : &(*directory)[position]) << query;
    }
}

// Two enabled accounts list "custom-model", yet "auto" finds nothing: it draws its candidates from
// the directory only, never from the accounts' own lists.
TEST_F(ResolveState, AutoBeforeAnyDirectoryFindsNothing) {
    state->set_accounts(fixture_accounts());
    const auto result = resolve_model(*state, "auto", openai, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "no_free_model");
}

// The four errors as the two API shapes answer them: the code in the OpenAI shape, the type of the status in
// the Anthropic shape.
TEST(ModelResolutionErrors, BothReplyShapes) {
    struct Shape {
        GatewayError error;
        const char* anthropic_type;
    };
    const Shape shapes[] = {
        {{404, "no_free_model", no_free_anthropic}, "not_found_error"},
        {{403, "account_disabled", "账号 off 已停用"}, "api_error"},
        {{400, "claude_api_unavailable", no_claude("OpenRouter")}, "invalid_request_error"},
        {{404, "model_not_found", not_found("a\"b")}, "not_found_error"},
    };
    for (const Shape& s : shapes) {
        // Dumped without ASCII escaping, so Chinese text is expected as plain UTF-8, while the
        // quote in a"b still has to be escaped. The bodies are compared as text, which also fixes
        // the order of the keys.
        const std::string message = nlohmann::json(s.error.message).dump(-1, ' ', false);
        const auto openai = openai_error(s.error);
        EXPECT_EQ(openai.status, s.error.status);
        EXPECT_EQ(openai.body, R"({"error":{"code":")" + s.error.code + R"(","message":)" + message +
                                   R"(,"type":"quenlor_zodidi"}})");
        const auto anthropic = anthropic_error(s.error);
        EXPECT_EQ(anthropic.status, s.error.status);
        EXPECT_EQ(anthropic.body, R"({"error":{"message":)" + message + R"(,"type":")" + s.anthropic_type +
                                      R"("},"type":"error"})");
    }
}

TEST(ModelResolution, RequestNeeds) {
    struct NeedsCase {
        const char* body;
        bool tools;
        bool image;
    };
    // Tools count when "tools" is a non-empty array, whatever it holds: [1] is enough, an object
    // is not. An image counts when a content part has the exact type "image", "image_url" or
    // "input_image"; "Image" or a type that is no string does not. Malformed bodies, such as an
    // array at the top or "messages" as an object, must read as no needs and not throw.
    const NeedsCase cases[] = {
        {R"({"tools":[{"type":"function"}]})", true, false},
        {R"({"tools":[]})", false, false},
        {R"({"tools":{"a":1}})", false, false},
        {R"({"messages":[{"content":"text"},{"content":[{"type":"text"},{"type":"image_url"}]}]})", false,
         true},
        {R"({"messages":[{"content":[{"type":"image"}]}]})", false, true},
        {R"({"messages":[{"content":[{"type":"input_image"}]}]})", false, true},
        {R"({"messages":[{"content":[{"type":"Image"},{"type":["image"]},{"kind":"image"}]}]})", false,
         false},
        {R"({"messages":{"content":[{"type":"image"}]}})", false, false},
        {R"({"tools":[1],"messages":[{"content":[{"type":"image"}]}]})", true, true},
        {R"([1,2])", false, false},
        {R"({})", false, false},
    };
    for (const NeedsCase& c : cases) {
        const RequestNeeds needs = request_needs(nlohmann::json::parse(c.body));
        EXPECT_EQ(needs.tools, c.tools) << c.body;
        EXPECT_EQ(needs.image, c.image) << c.body;
    }
}

// A candidate is an (account, model) pair: a repeat of both is dropped, a pair that shares only one is kept.
TEST_F(ResolveState, RepeatsAreDroppedByAccountAndModel) {
    state->set_accounts({account("a", "p", "A", {"m", "n"}), account("b", "p", "B", {"m"})});
    state->set_model_directory(
        {entry("org/m", "m", {{"p", "m", true}, {"p", "n", true}, {"p", "m", false}})});
    // Accounts listing "m" come first: a:m and b:m. The first offer repeats both, the second adds
    // a:n, as b does not list "n", and the third is a repeat again. Comparing by account alone
    // would lose a:n, by model alone b:m.
    const auto result = resolve_model(*state, "m", openai, {});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(names(**result), (std::vector<std::string>{"a:m", "b:m", "a:n"}));
}

// The accounts serving each offer in turn, as "account:model"; an offer listed twice is served twice.
std::vector<std::string> served(const AccountList& accounts, const std::vector<Offer>& offers,
                                ApiStyle style) {
    // One object answers all offers in turn, so an answer must not depend on the offers asked
    // about before it.
    OfferAccounts serving(accounts, style);
    std::vector<std::string> out;
    for (const Offer& offer : offers) {
        serving.for_each(offer, [&](const Account& a) { out.push_back(a.id + ":" + offer.model); });
    }
    return out;
}

TEST(OfferAccounts, ServesOfferByOfferInAccountOrder) {
    const AccountList accounts = fixture_accounts();
    const std::vector<Offer> offers = {
        {"deepseek", "dup", true}, {"openrouter", "m-x:free", true}, {"deepseek", "dup", false}};
    // The repeated deepseek offer yields "ds:dup" again. Repeats are not dropped at this level, so
    // a caller wanting each pair once has to do that itself, as resolve_model does.
    EXPECT_EQ(served(accounts, offers, openai),
              (std::vector<std::string>{"ds:dup", "or:m-x:free", "or-2:m-x:free", "ds:dup"}));
    // Only ds has a Claude address, so the openrouter offer in the middle yields nobody for this
    // route.
    EXPECT_EQ(served(accounts, offers, anthropic), (std::vector<std::string>{"ds:dup", "ds:dup"}));
}

TEST(OfferAccounts, LongModelListsMatchExactly) {
    std::vector<std::string> many;
    // Forty names, model-0 to model-39, so the lookup is tried on a list far longer than the
    // fixture's. The last name must be found, and "MODEL-1" must miss although "model-1" is
    // listed.
    for (int i = 0; i < 40; ++i) many.push_back("model-" + std::to_string(i));
    const AccountList accounts = {account("big", "p", "Big", many)};
    const std::vector<Offer> offers = {
        {"p", "model-39", true}, {"p", "MODEL-1", true}, {"p", "model-4", true}};
    EXPECT_EQ(served(accounts, offers, openai), (std::vector<std::string>{"big:model-39", "big:model-4"}));
}

TEST(DirectoryIndex, MatchesAnEntrysNames) {
    const DirectoryIndex index(std::make_shared<const ModelDirectory>(
        ModelDirectory{entry("org/Model-X", "Model X Pro", {{"p", "mx-upstream", true}})}));
    // One query for each kind of name: the full id, the display name with blanks around it, the
    // last id segment and the upstream model, each in a letter case other than the stored one.
    for (const char* name : {"org/model-x", " model x pro ", "MODEL-X", "Mx-Upstream"}) {
        EXPECT_NE(index.first_match(name), nullptr) << name;
    }
    // The part of an id before the slash and a single word of the display name are not names of
    // the entry; a match needs the whole name.
    for (const char* name : {"org", "model"}) EXPECT_EQ(index.first_match(name), nullptr) << name;
}

}  // namespace
}  // namespace qn
