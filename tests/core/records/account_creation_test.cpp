// Tests of making an account from a catalog provider: what it takes over, the checked address, refusals, the
// free-model suffix, the next free id, resyncs, and every built-in provider.
#include "core/records/account_creation.hpp"

#include <gtest/gtest.h>

#include "core/catalog/base_url_check.hpp"
#include "core/catalog/catalog_json.hpp"
#include "core/limits/quota_limits.hpp"
#include "core/records/account_id.hpp"
#include "support/core/builtin_document.hpp"

namespace qn {
namespace {

// Sets just the three fields that the limit derivation is tested on here; the rest of the quota
// keeps its defaults.
Quota daily_requests(double amount) {
    Quota q;
    q.unit = "requests";
    q.amount = amount;
    q.period = "day";
    return q;
}

// Returns a fresh copy on each call, so a test can edit its provider without touching another's.
// Both addresses end in a slash on purpose: new_account has to strip it from the base address but
// keep it on the second one.
Provider provider() {
    Provider p;
    p.id = "acme";
    p.name = "Acme AI";
    p.name_zh = "阿克米";
    p.api = Api{
        {"openai"}, "https://api.acme.example/v1/", "https://api.acme.example/anthropic/", {}, std::nullopt};
    p.quotas = {daily_requests(1000)};
    p.onboarding.quota_headers = {"x-ratelimit-remaining-requests"};
    return p;
}

// Folds both outcomes into one string, so a refusal and a success can be checked with the same
// comparison. It also keeps error() from being called on an account that was made, which the
// language leaves undefined.
std::string error_of(const std::expected<Account, std::string>& account) {
    return account ? std::string("ok") : account.error();
}

TEST(NewAccount, TakesEverythingButTheKeyFromTheProvider) {
    Provider p = provider();
    p.onboarding.quota_api = "/v1/quota";
    // The creation time comes from the clock and can't be known exactly, so the test takes the
    // time before and after the call and expects added_at to lie between them, ends included.
    const UtcTime before = UtcTime::now();
    const auto account = new_account("acme-2", p, std::nullopt, 0.8);
    ASSERT_TRUE(account) << account.error();
    EXPECT_EQ(account->id, "acme-2");
    EXPECT_EQ(account->provider_id, "acme");
    EXPECT_EQ(account->label, "阿克米");
    EXPECT_EQ(account->base_url, "https://api.acme.example/v1");
    EXPECT_TRUE(account->enabled);
    EXPECT_EQ(account->margin, 0.8);
    EXPECT_TRUE(limits_equal(account->limits, limits_from_quotas(p.quotas, 0.8)));
    // With a margin of 0.8 the daily 1000 requests become a cap of 1000 × 0.8 = 800. Using at(0)
    // makes an empty limit list throw instead of reading past its end.
    EXPECT_EQ(account->limits.at(0).cap, 800);
    EXPECT_GE(account->added_at, before);
    EXPECT_LE(account->added_at, UtcTime::now());
    EXPECT_EQ(account->anthropic_base_url, "https://api.acme.example/anthropic/");  // kept with its slash
    EXPECT_EQ(account->model_suffix, std::nullopt);
    EXPECT_TRUE(account->models.empty());
    EXPECT_EQ(account->quota_headers, p.onboarding.quota_headers);
    EXPECT_EQ(account->quota_api, "/v1/quota");

    // The margin is stored as given, only the derivation clamps it.
    EXPECT_EQ(new_account("acme", p, std::nullopt, 7.0)->margin, 7.0);
}

// The fallback to the plain name depends on whether name_zh is present, not on whether it has
// text: an empty string is kept as the label, and just a reset value gives "Acme AI".
TEST(NewAccount, LabelsFromTheChineseNameEvenWhenEmpty) {
    Provider p = provider();
    p.name_zh = "";
    EXPECT_EQ(new_account("acme", p, std::nullopt, 0.9)->label, "");
    p.name_zh.reset();
    EXPECT_EQ(new_account("acme", p, std::nullopt, 0.9)->label, "Acme AI");
}

TEST(NewAccount, StoresTheCheckedAddressTrimmedAndWithoutTrailingSlashes) {
    struct Case {
        std::optional<std::string> given;
        std::string stored;
    };
    const Case cases[] = {
        {std::nullopt, "https://api.acme.example/v1"},
        {"https://eu.acme.example/v2//", "https://eu.acme.example/v2"},
        {" \t\u3000https://acme.example/v1/\u00a0\n", "https://acme.example/v1"},
        {"https://acme.example///", "https://acme.example"},
    };
    for (const Case& c : cases) {
        const auto account = new_account("acme", provider(), c.given, 0.9);
        ASSERT_TRUE(account) << account.error();
        EXPECT_EQ(account->base_url, c.stored) << c.given.value_or("-");
    }
    // Without a given address the provider's own one is taken unchecked and merely trimmed, so
    // "///" shrinks to an empty base address and the account is still made.
    Provider slashes = provider();
    slashes.api->base_url = "///";
    EXPECT_EQ(new_account("acme", slashes, std::nullopt, 0.9)->base_url, "");
}

TEST(NewAccount, RefusalsComeFromTheProviderTheIdAndTheAddressCheck) {
    Provider no_api = provider();
    no_api.api.reset();
    // The address given here would be acceptable for this provider, which shows that the missing
    // API alone causes the refusal.
    EXPECT_EQ(error_of(new_account("acme", no_api, "https://api.acme.example/v1", 0.9)),
              "Acme AI 不能当 API 使用");
    // Both the provider and the id are wrong here, and the text is about the provider: the missing
    // API is tested before the id. Swapping these checks would change the message a user sees.
    EXPECT_EQ(error_of(new_account("__qn_session__", no_api, std::nullopt, 0.9)), "Acme AI 不能当 API 使用");

    const Provider p = provider();
    EXPECT_EQ(error_of(new_account("acme", p, "https://evil.example/v1", 0.9)),
              "接口地址必须在 api.acme.example 或 acme.example 域名下；Key 会发到这个地址");
    EXPECT_EQ(error_of(new_account("acme", p, "http://api.acme.example/v1", 0.9)), "接口地址必须用 https");
    EXPECT_EQ(error_of(new_account("acme", p, "not a url", 0.9)), "接口地址不是合法网址");
    // The error text of the check is passed on unchanged.
    const std::string address = "ftp://api.acme.example";
    EXPECT_EQ(error_of(new_account("acme", p, address, 0.9)),
              check_base_url(p.api->base_url, address).error());
    // This reference has no scheme, so it can't serve to judge another address. The failure
    // appears when an address is given and must be compared with it; with std::nullopt no
    // comparison takes place and the account is made.
    Provider broken_reference = provider();
    broken_reference.api->base_url = "api.acme.example/v1";
    const auto reference_error =
        check_base_url(broken_reference.api->base_url, "https://api.acme.example/v1");
    // Has to stop the test if the check passes, because the next statement calls error() on the
    // result.
    ASSERT_FALSE(reference_error);
    EXPECT_EQ(error_of(new_account("acme", broken_reference, "https://api.acme.example/v1", 0.9)),
              reference_error.error());
    EXPECT_EQ(error_of(new_account("acme", broken_reference, std::nullopt, 0.9)), "ok");

    const std::string reserved = "账号 ID __qn_session__ 是程序保留的名字，不能使用";
    const std::string bad_characters = "账号 ID 不能含控制字符、非 ASCII 字符、空白或 /";
    EXPECT_EQ(error_of(new_account("__qn_session__", p, std::nullopt, 0.9)), reserved);
    // The NUL case needs its explicit length of 3, since a string built from the bare literal
    // would end after "a" and be a valid id. The last entry ends in a no-break space, which is
    // refused as a non-ASCII character.
    for (const std::string& id : std::vector<std::string>{"a b", "a/b", "a\tb", std::string("a\0b", 3),
                                                          std::string("a\x7f"), "账号", "a\u00a0"}) {
        EXPECT_EQ(error_of(new_account(id, p, std::nullopt, 0.9)), bad_characters) << id;
    }
    // Other printable ASCII is allowed, punctuation included. The reserved name is compared as a
    // whole, so the same text with a "2" after it is an ordinary id.
    EXPECT_EQ(error_of(new_account("Acme_1.x-2~!@#", p, std::nullopt, 0.9)), "ok");
    EXPECT_EQ(error_of(new_account("__qn_session__2", p, std::nullopt, 0.9)), "ok");
}

TEST(NewAccount, FreeModelSuffixOnlyWhenTheRuleNamesIt) {
    struct Case {
        std::optional<std::string> rule;
        std::optional<std::string> suffix;
    };
    // The rule is free prose, and the suffix is taken when the exact text ":free" occurs in it.
    // Capitals don't match, nor does the word "free" without its colon, and then the account gets
    // no suffix and accepts every model.
    const Case cases[] = {
        {"Models whose id ends in :free cost nothing.", ":free"},
        {":free", ":free"},
        {"Models ending in :FREE cost nothing.", std::nullopt},
        {"free models only", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Provider p = provider();
        p.api->free_model_rule = c.rule;
        EXPECT_EQ(new_account("acme", p, std::nullopt, 0.9)->model_suffix, c.suffix) << c.rule.value_or("-");
    }
}

TEST(NewAccountId, TakesTheFirstFreeName) {
    // Builds accounts that hold nothing but an id, since the tests vary only the ids in use.
    const auto id_among = [](std::vector<std::string> ids) {
        std::vector<Account> accounts(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) accounts[i].id = ids[i];
        return new_account_id("p", accounts);
    };
    EXPECT_EQ(id_among({}), "p");
    // Neither a different case nor "p-1" blocks the plain name: ids are compared exactly, and
    // numbering starts at 2.
    EXPECT_EQ(id_among({"q", "P", "p-1"}), "p");
    EXPECT_EQ(id_among({"p", "p-2"}), "p-3");
    EXPECT_EQ(id_among({"p-2"}), "p");
    // Gaps are filled and the order of the list has no effect. Here "p" is taken and "p-2" is
    // free, so the existing "p-3" doesn't push the number up; in the next case 2 and 3 are taken,
    // which gives 4 although 5 exists.
    EXPECT_EQ(id_among({"p", "p-3"}), "p-2");
    EXPECT_EQ(id_among({"p-3", "p-2", "p", "p-5"}), "p-4");
}

TEST(ResyncAccount, ReportsChangeOnlyWhenLimitsOrQuotaWatchingChange) {
    Provider p = provider();
    p.quotas.push_back(daily_requests(1));  // merged: the daily limit becomes 1 with the small-amount label
    const Account created = *new_account("acme", p, std::nullopt, 0.9);

    Account same = created;
    EXPECT_FALSE(resync_account(same, p));
    EXPECT_EQ(same, created);

    // A margin change matters only where it changes a derived cap or label.
    Account margin = created;
    // Resyncing derives the limits again with the account's own margin. The merged daily amount is
    // 1, and its cap comes out the same at 0.9 and at 0.5, so nothing changes and the result is
    // false.
    margin.margin = 0.5;
    EXPECT_FALSE(resync_account(margin, p));
    p.quotas = {daily_requests(1000)};
    Account relimited = created;
    // The provider now has just the quota of 1000, so the cap moves from 1 to 1000 × 0.9 = 900,
    // and after the margin edit to 1000 × 0.5 = 500. A repeated call then finds nothing to do and
    // returns false.
    EXPECT_TRUE(resync_account(relimited, p));
    EXPECT_EQ(relimited.limits.at(0).cap, 900);
    relimited.margin = 0.5;
    EXPECT_TRUE(resync_account(relimited, p));
    EXPECT_EQ(relimited.limits.at(0).cap, 500);
    EXPECT_FALSE(resync_account(relimited, p));

    // Several provider fields change at once, but only quota_api is carried over and makes the
    // result true. Label, base address and model suffix are fixed when the account is made, so a
    // resync must leave them as they are.
    Provider changed = p;
    changed.name_zh = "新名字";
    changed.api->base_url = "https://other.example/v1";
    changed.api->free_model_rule = "ids end in :free";
    changed.onboarding.quota_api = "https://api.acme.example/quota";
    EXPECT_TRUE(resync_account(relimited, changed));
    EXPECT_EQ(relimited.quota_api, "https://api.acme.example/quota");
    EXPECT_EQ(relimited.label, "阿克米");
    EXPECT_EQ(relimited.base_url, "https://api.acme.example/v1");
    EXPECT_EQ(relimited.model_suffix, std::nullopt);
    EXPECT_FALSE(resync_account(relimited, changed));

    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and without a common one the braced list could not be deduced for the loop.
    for (auto edit :
         {+[](Onboarding& o) { o.quota_api.reset(); }, +[](Onboarding& o) { o.quota_api = "/q2"; },
          +[](Onboarding& o) { o.quota_headers.clear(); },
          +[](Onboarding& o) { o.quota_headers.push_back("x-more"); },
          +[](Onboarding& o) { o.quota_headers[0] = "x-other"; }}) {
        Provider edited = changed;
        edit(edited.onboarding);
        // Starts from an account already in step with `changed`, so the single edit is the sole
        // difference and a true result proves that this field is watched by itself.
        Account account = relimited;
        EXPECT_TRUE(resync_account(account, edited));
        EXPECT_EQ(account.quota_headers, edited.onboarding.quota_headers);
        EXPECT_EQ(account.quota_api, edited.onboarding.quota_api);
    }
}

// Without a suffix any id is accepted, even the empty one. With a suffix the comparison is exact
// and made at the end of the id: ":free" in the middle fails, capitals fail, and "free", being
// shorter than the suffix, fails as well.
TEST(AcceptsModel, SuffixMustEndTheId) {
    Account account;
    EXPECT_TRUE(accepts_model(account, "anything"));
    EXPECT_TRUE(accepts_model(account, ""));
    account.model_suffix = ":free";
    EXPECT_TRUE(accepts_model(account, "meta/llama:free"));
    EXPECT_TRUE(accepts_model(account, ":free"));
    EXPECT_FALSE(accepts_model(account, "meta/llama"));
    EXPECT_FALSE(accepts_model(account, "meta:free/llama"));
    EXPECT_FALSE(accepts_model(account, "free"));
    EXPECT_FALSE(accepts_model(account, "meta/llama:FREE"));
}

TEST(NewAccount, EveryBuiltInProviderWithAnApiGivesAnAccount) {
    const auto catalog = parse_catalog(test::builtin_document_text("catalog.json"));
    ASSERT_TRUE(catalog) << catalog.error();
    int usable = 0;
    for (const Provider& p : catalog->providers) {
        SCOPED_TRACE(p.id);
        // Provider ids double as the first account id, so each of them must itself pass the id
        // rules, and with no accounts yet it must come back without a number.
        EXPECT_TRUE(check_account_id(p.id));
        EXPECT_EQ(new_account_id(p.id, {}), p.id);
        if (!p.api) {
            EXPECT_EQ(error_of(new_account(p.id, p, std::nullopt, 0.9)), p.name + " 不能当 API 使用");
            continue;
        }
        ++usable;
        // The provider's address has to pass when checked against itself; otherwise entering the
        // default address by hand would be refused while leaving it out would work.
        EXPECT_TRUE(check_base_url(p.api->base_url, p.api->base_url));
        if (p.api->anthropic_base_url) {
            EXPECT_TRUE(check_base_url(p.api->base_url, *p.api->anthropic_base_url))
                << *p.api->anthropic_base_url;
        }
        // One account is made with the address spelled out, which goes through the check, and one
        // without, which skips it. Both ways must lead to the same record.
        auto account = new_account(p.id, p, p.api->base_url, 0.9);
        ASSERT_TRUE(account) << account.error();
        auto plain = new_account(p.id, p, std::nullopt, 0.9);
        ASSERT_TRUE(plain) << plain.error();
        // The two accounts were made at slightly different moments, so the time is copied over
        // before the records are compared as a whole.
        plain->added_at = account->added_at;
        EXPECT_EQ(*plain, *account);
        Account copy = *account;
        // A new account must already agree with its provider; a true result here would mean that
        // creation and resync derive limits or quota watching differently.
        EXPECT_FALSE(resync_account(copy, p));
        // Every quota of a unit and period that counts locally gives a limit.
        for (const Quota& q : p.quotas) {
            const bool counted = (q.unit == "requests" || q.unit == "tokens") && q.amount && *q.amount > 0;
            if (counted) {
                EXPECT_FALSE(limits_from_quotas(std::vector{q}, 0.9).empty()) << q.unit << " " << q.period;
            }
        }
    }
    // Guards against a hollow pass: a catalog with few or no usable providers would go through the
    // loop with hardly anything checked.
    EXPECT_GT(usable, 20);
}

}  // namespace
}  // namespace qn
