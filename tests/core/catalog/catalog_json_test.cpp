// Tests of the catalog reader and writer: the built-in document's round trip, each record's reading rules
// (both forms, missing, duplicate and mistyped fields) with their error texts, the written form.
#include "core/catalog/catalog_json.hpp"

#include <gtest/gtest.h>

#include "core/catalog/onboarding_json.hpp"
#include "core/catalog/provider_api_json.hpp"
#include "core/json/json_document.hpp"
#include "support/core/builtin_document.hpp"

namespace qn {
namespace {

// A provider object with its required keys; `extra` goes after the opening brace.
std::string provider_json(std::string_view extra = "") {
    // `extra` must be one or more complete members with no comma at either end. Because it comes
    // first, a key repeated there makes the fixed key below the duplicate: with `"id":"p"` as
    // `extra`, the reader fails at the second `id`.
    std::string p = "{";
    // The comma goes in only when a member stands before it; with an empty `extra` the text would
    // otherwise begin with `{,`, which is not JSON.
    if (!extra.empty()) {
        p += std::string(extra) + ",";
    }
    // These values are tied to only_url() and only_level(): `signup` holds just a url and
    // `onboarding` just a level, so a change here has to be made in those helpers too.
    return p +
           R"("id":"p","name":"P","homepage":"h","region":"global","api_usable":true,"status":"verified",)"
           R"("last_verified":"2026-01-01","signup":{"url":"u"},"overage":"blocked","onboarding":{"level":"L1"}})";
}

// The record that both `{"url":"u"}` and the array form `["u"]` must give, with the lists empty
// and the notes absent.
Signup only_url() {
    Signup s;
    s.url = "u";
    return s;
}

// The counterpart for onboarding: `{"level":"L1"}` and `["L1"]` both have to compare equal to it.
Onboarding only_level() {
    Onboarding o;
    o.level = "L1";
    return o;
}

// The provider text goes in as it stands, so a case can pass an object, an array or even a plain
// string such as `"p"` and see how the reader refuses it.
std::string catalog_with(std::string_view provider) {
    return R"({"version":1,"providers":[)" + std::string(provider) + "]}";
}

// Success becomes the word `ok`, so one column of a table can hold accepted and refused input
// alike. The error keeps its line and column here, unlike in nested().
std::string error_of(std::string_view text) {
    auto c = parse_catalog(text);
    return c ? std::string("ok") : c.error();
}

TEST(CatalogJson, BuiltInDocumentReadsAndRoundTrips) {
    const std::string text = test::builtin_document_text("catalog.json");
    // An empty text would also fail to parse; stopping here tells a document that was not found
    // from one that the reader refuses.
    ASSERT_FALSE(text.empty());
    auto catalog = parse_catalog(text);
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->version, 1u);
    EXPECT_TRUE(catalog->generated_at);
    // The number of providers and the first and last ids are tied to the built-in document, so
    // adding or removing a provider means changing them here.
    ASSERT_EQ(catalog->providers.size(), 122u);
    EXPECT_EQ(catalog->providers.front().id, "agnes-ai");
    EXPECT_EQ(catalog->providers.back().id, "zro");
    ASSERT_NE(find_provider(*catalog, "openrouter"), nullptr);
    EXPECT_EQ(find_provider(*catalog, "openrouter")->id, "openrouter");
    // Comparing addresses shows that the result points into the catalog's own list and is not a
    // copy, so it is usable only while that list lives and is not reallocated.
    EXPECT_EQ(find_provider(*catalog, "zro"), &catalog->providers.back());
    EXPECT_EQ(find_provider(*catalog, "OpenRouter"), nullptr);

    const std::string written = write_catalog(*catalog);
    EXPECT_EQ(written.find("\"count\""), std::string::npos);
    auto back = parse_catalog(written);
    ASSERT_TRUE(back) << back.error();
    // The records are compared, not the two texts: the reader skips keys it does not know and the
    // writer fills in nulls, so the text may change while the catalog stays equal.
    EXPECT_EQ(*back, *catalog);
}

TEST(CatalogJson, SmallestDocumentAndItsWrittenForm) {
    for (std::string_view text : {R"({"version":1,"providers":[]})", "[1,null,[]]", " [1] ",
                                  " \t{\"providers\":[],\"version\":1}\r\n"}) {
        // The one text of the list that must fail. `generated_at` may be left out of an array but
        // `providers` may not, so the length reported is 2, the index of the first element that
        // cannot be absent, although only one was given. Column 4 is the closing bracket, after
        // the leading space.
        if (text == " [1] ") {
            EXPECT_EQ(error_of(text),
                      "invalid length 2, expected struct Catalog with 3 elements at line 1 column 4");
            continue;
        }
        auto c = parse_catalog(text);
        ASSERT_TRUE(c) << text << ": " << c.error();
        // Whatever the form, key order or white space of the input, the output is the object form
        // in a fixed order, with an absent `generated_at` written as null.
        EXPECT_EQ(write_catalog(*c), R"({"version":1,"generated_at":null,"providers":[]})");
        EXPECT_EQ(find_provider(*c, "p"), nullptr);
    }
}

TEST(CatalogJson, VersionIsAnUnsigned32BitIntegerLiteral) {
    // The column is that of the value's last character. The text before the value, `{"version":`,
    // takes 11 columns, so the ten digits of 4294967296 end at column 21 and `-1` ends at column
    // 13. Integers too large for 64 bits are still quoted in full in the message.
    const struct {
        std::string_view version;
        std::string_view result;
    } cases[] = {
        {"0", "ok"},
        {"4294967295", "ok"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {"18446744073709551616",
         "invalid value: integer `18446744073709551616`, expected u32 at line 1 column 31"},
        {"-99999999999999999999",
         "invalid value: integer `-99999999999999999999`, expected u32 at line 1 column 32"},
        {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
        {"\"1\"", "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {"null", "invalid type: null, expected u32 at line 1 column 15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(R"({"version":)" + std::string(c.version) + R"(,"providers":[]})"), c.result)
            << c.version;
    }
    // A missing field is noticed only when the object closes, so the column is that of the closing
    // brace: 2 for `{}` and 16 for the next text.
    EXPECT_EQ(error_of("{}"), "missing field `version` at line 1 column 2");
    EXPECT_EQ(error_of(R"({"providers":[]})"), "missing field `version` at line 1 column 16");
}

TEST(CatalogJson, ProviderReadingRules) {
    // The cases also fix which error wins. A repeated key is refused before its value is looked
    // at, so `"yes"` for a boolean is not what gets reported, and a mistyped value ends the
    // reading before missing fields are checked. Null stands for absent in optional fields but is
    // an error for a list. In the array form the last two lists may be left off, while a
    // seventeenth element is trailing text.
    const struct {
        std::string provider;
        std::string_view message;
    } cases[] = {
        {provider_json(R"("name_zh":null,"summary":null,"api":null)"), ""},
        {provider_json(
             R"("expires":"x","ends":1,"ended":true,"ended_quote":null,"ended_evidence":[],"sources":[{}],"en":{"name":"x"})"),
         ""},
        {provider_json(R"("quotas":null)"), "invalid type: null, expected a sequence"},
        {provider_json(R"("terms":null)"), "invalid type: null, expected a sequence"},
        {provider_json(R"("tags":null)"), "invalid type: null, expected a sequence"},
        {provider_json(R"("id":"p")"), "duplicate field `id`"},
        {R"({"id":"p","api_usable":true,"api_usable":"yes"})", "duplicate field `api_usable`"},
        {R"({"Id":"p","name":"P"})", "missing field `id`"},
        {R"({"id":"p","homepage":"h"})", "missing field `name`"},
        {R"(["p","P"])", "invalid length 3, expected struct Provider with 16 elements"},
        {R"(["p","P",null,"h","global",true,"verified","2026-01-01",null,null,["u"],[],"blocked",["L1"]])",
         ""},
        {R"(["p","P",null,"h","global",true,"verified","2026-01-01",null,null,["u"],[],"blocked",["L1"],[],[],0])",
         "trailing characters"},
        {R"("p")", "invalid type: string \"p\", expected struct Provider"},
        {R"({"id":"p","api_usable":1})", "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        const std::string text = catalog_with(c.provider);
        auto catalog = parse_catalog(text);
        // The accepted cases differ only in spelling or in skipped keys, so they share one set of
        // expectations. A new accepted case must leave the names, summary, api and lists checked
        // here empty.
        if (c.message.empty()) {
            ASSERT_TRUE(catalog) << c.provider << ": " << catalog.error();
            const Provider& p = catalog->providers.at(0);
            EXPECT_FALSE(p.name_zh);
            EXPECT_FALSE(p.summary);
            EXPECT_FALSE(p.api);
            EXPECT_TRUE(p.quotas.empty() && p.terms.empty() && p.tags.empty());
            // These two comparisons cover nested records in both forms, since one of the accepted
            // providers is an array that holds `["u"]` and `["L1"]`.
            EXPECT_EQ(p.signup, only_url());
            EXPECT_EQ(p.onboarding, only_level());
        } else {
            ASSERT_FALSE(catalog) << c.provider;
            // The position is cut off because it would depend on the length of the provider text.
            // If a message had no ` at line `, find() would give npos and substr() would keep the
            // whole message.
            EXPECT_EQ(catalog.error().substr(0, catalog.error().find(" at line ")), c.message) << c.provider;
        }
    }
}

TEST(CatalogJson, DocumentEndsWithTheValue) {
    const std::string doc = catalog_with(provider_json());
    // Spaces, line feeds, tabs and carriage returns may follow the value; the next line shows that
    // other text may not, and that columns start again at 1 after a line feed.
    EXPECT_EQ(error_of(doc + " \n\t\r"), "ok");
    EXPECT_EQ(error_of(doc + "\n x"), "trailing characters at line 2 column 2");
    // A byte order mark is not skipped: its first byte already stands where a value should begin.
    EXPECT_EQ(error_of("\xEF\xBB\xBF" + doc), "expected value at line 1 column 1");
    // The text breaks off after the opening bracket of the list, its 26th character, and the error
    // names the list as the innermost open value.
    EXPECT_EQ(error_of(R"({"version":1,"providers":[)"), "EOF while parsing a list at line 1 column 26");
}

TEST(CatalogJson, FindProviderTakesTheFirstExactMatch) {
    // Both providers have the id `p`, and the reader accepts that: ids are not checked for being
    // unique, so find_provider has to settle which one counts. The summaries tell them apart.
    auto catalog = parse_catalog(R"({"version":1,"providers":[)" + provider_json(R"("summary":"first")") +
                                 "," + provider_json(R"("summary":"second")") + "]}");
    ASSERT_TRUE(catalog) << catalog.error();
    const Provider* p = find_provider(*catalog, "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->summary, "first");
    // The id is neither folded to one letter case nor trimmed, and an empty id finds nothing
    // instead of matching the first provider.
    EXPECT_EQ(find_provider(*catalog, "P"), nullptr);
    EXPECT_EQ(find_provider(*catalog, "p "), nullptr);
    EXPECT_EQ(find_provider(*catalog, ""), nullptr);
}

TEST(CatalogJson, FullProviderWrittenFormRoundTrips) {
    Provider p;
    p.id = "zhipu";
    p.name = "Zhipu";
    p.name_zh = "\xE6\x99\xBA\xE8\xB0\xB1";
    p.homepage = "https://example.com/";
    p.region = "cn";
    p.api_usable = true;
    p.status = "verified";
    p.last_verified = "2026-12-01";
    p.summary = "line\nbreak \"quoted\"";
    // The records are filled by position, in the order in which their keys are written below. A
    // field inserted in the middle of a struct would shift the values after it.
    p.api = Api{{"openai", "anthropic"},
                "https://api.example.com/v1",
                "https://api.example.com/anthropic",
                {"m:free"},
                "ids ending :free"};
    p.signup = Signup{"https://example.com/signup", {"email", "phone_cn"}, {"KP"}, std::nullopt};
    // The two quotas complement each other: what is absent in one is mostly set in the other. The
    // amount 1000000 checks that a whole number is written with a decimal part, as 1000000.0,
    // while the integer `expires_days` is written without one, even when negative.
    p.quotas = {Quota{"tokens", 1000000, "day", "00:00 Asia/Shanghai", "account", "all", std::nullopt, 30,
                      "n", "https://e"},
                Quota{"usd", 0.25, "one-time", std::nullopt, "key", std::nullopt, "new users", -5,
                      std::nullopt, "e"}};
    p.overage = "manual";
    p.onboarding = Onboarding{"L3",
                              "https://k",
                              "^sk-",
                              "https://q",
                              {"x-remaining"},
                              OAuthInfo{"https://a", "https://t", std::nullopt, "openid", "S256", true}};
    p.terms = {Term{"no resale", "https://terms"}};
    p.tags = {"free"};
    Catalog catalog{7, "2026-12-06T12:04:13+00:00", {p}};

    // The whole text is compared, so key order, explicit nulls and spacing are all fixed. The line
    // feed and quotes in the summary come out escaped, while the Chinese name stays as its UTF-8
    // bytes.
    const std::string written = write_catalog(catalog);
    EXPECT_EQ(
        written,
        R"({"version":7,"generated_at":"2026-12-06T12:04:13+00:00","providers":[{"id":"zhipu","name":"Zhipu",)"
        "\"name_zh\":\"\xE6\x99\xBA\xE8\xB0\xB1\","
        R"("homepage":"https://example.com/","region":"cn","api_usable":true,"status":"verified",)"
        R"("last_verified":"2026-12-01","summary":"line\nbreak \"quoted\"",)"
        R"("api":{"protocol":["openai","anthropic"],"base_url":"https://api.example.com/v1",)"
        R"("anthropic_base_url":"https://api.example.com/anthropic","free_models":["m:free"],"free_model_rule":"ids ending :free"},)"
        R"("signup":{"url":"https://example.com/signup","requires":["email","phone_cn"],"regions_blocked":["KP"],"notes":null},)"
        R"("quotas":[{"unit":"tokens","amount":1000000.0,"period":"day","reset":"00:00 Asia/Shanghai","scope":"account",)"
        R"("models":"all","condition":null,"expires_days":30,"note":"n","evidence":"https://e"},)"
        R"({"unit":"usd","amount":0.25,"period":"one-time","reset":null,"scope":"key","models":null,)"
        R"("condition":"new users","expires_days":-5,"note":null,"evidence":"e"}],"overage":"manual",)"
        R"("onboarding":{"level":"L3","key_page":"https://k","key_pattern":"^sk-","quota_api":"https://q",)"
        R"("quota_headers":["x-remaining"],"oauth":{"authorize_url":"https://a","token_url":"https://t",)"
        R"("client_id":null,"scope":"openid","pkce":"S256","loopback":true}},)"
        R"("terms":[{"point":"no resale","url":"https://terms"}],"tags":["free"]}]})");
    auto back = parse_catalog(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, catalog);
}

// The nested records, read alone.
template <class Read>
std::string nested(std::string_view text, Read read) {
    // `read` returns either a record or an error, of which only the message is used, so the texts
    // expected from here carry no line and column.
    auto r = read(text);
    return r ? std::string("ok") : r.error().message;
}

TEST(CatalogJson, ApiQuotaAndSignupRules) {
    // Api and OAuthInfo are read as optionals because the records that hold them allow null there.
    // Such a result has two layers: the outer one tells whether reading worked, the inner one
    // whether there was a value.
    auto api = [](std::string_view text) { return read_json_document<std::optional<Api>>(text); };
    auto quota = [](std::string_view text) { return read_json_document<Quota>(text); };
    auto signup = [](std::string_view text) { return read_json_document<Signup>(text); };

    // `models_url` and `free_pattern` are keys the record does not have; they are skipped and do
    // not appear in the written form below.
    auto minimal_api = api(R"({"protocol":["openai"],"base_url":"b","models_url":"x","free_pattern":null})");
    ASSERT_TRUE(minimal_api);
    ASSERT_TRUE(*minimal_api);
    EXPECT_EQ(**minimal_api, (Api{{"openai"}, "b", std::nullopt, {}, std::nullopt}));
    std::string written;
    // The writer puts its output into the string it is given, so the string has to outlive it, and
    // each written value here gets a fresh string and writer.
    JsonWriter w(written);
    write_value(w, **minimal_api);
    EXPECT_EQ(
        written,
        R"({"protocol":["openai"],"base_url":"b","anthropic_base_url":null,"free_models":[],"free_model_rule":null})");
    // Null is a successful read of no value, so only the inner layer is empty.
    auto null_api = api("null");
    ASSERT_TRUE(null_api);
    EXPECT_FALSE(*null_api);

    // A single string is not taken as a list of one.
    EXPECT_EQ(nested(R"({"protocol":"openai","base_url":"b"})", api),
              "invalid type: string \"openai\", expected a sequence");
    EXPECT_EQ(nested(R"({"protocol":["openai"]})", api), "missing field `base_url`");
    // An array at this level is the array form of Api itself, so `"openai"` is read as the whole
    // `protocol` field and refused for not being a list. With the inner brackets added, the next
    // case gets past it and fails at `base_url`, index 1.
    EXPECT_EQ(nested(R"(["openai"])", api), "invalid type: string \"openai\", expected a sequence");
    EXPECT_EQ(nested(R"([["openai"]])", api), "invalid length 1, expected struct Api with 5 elements");
    EXPECT_EQ(nested("5", api), "invalid type: integer `5`, expected struct Api");

    const std::string_view q = R"("unit":"requests","period":"day","scope":"account","evidence":"e")";
    // Here `extra` follows the required keys and so brings its own leading comma, the reverse of
    // provider_json(). A key repeated in it is therefore itself the duplicate.
    auto read_q = [&](std::string_view extra) {
        return quota("{" + std::string(q) + std::string(extra) + "}");
    };
    for (std::string_view absent : {"", R"(,"amount":null)"}) {
        auto r = read_q(absent);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->amount);
    }
    // Zero is a real amount and differs from an absent one. The integer literal 0 is accepted for
    // a floating-point field and comes back out as 0.0; the unknown keys are dropped.
    auto zero = read_q(R"(,"amount":0,"expires_days":30,"quote":"x","new_users":true,"ended":null)");
    ASSERT_TRUE(zero) << zero.error().text();
    std::string zero_written;
    JsonWriter zw(zero_written);
    write_value(zw, *zero);
    EXPECT_EQ(
        zero_written,
        R"({"unit":"requests","amount":0.0,"period":"day","reset":null,"scope":"account","models":null,)"
        R"("condition":null,"expires_days":30,"note":null,"evidence":"e"})");
    EXPECT_EQ(nested("{" + std::string(q) + R"(,"amount":"100"})", quota),
              "invalid type: string \"100\", expected f64");
    // The reverse does not hold: an integer field refuses 30.0 although its value is whole.
    EXPECT_EQ(nested("{" + std::string(q) + R"(,"expires_days":30.0})", quota),
              "invalid type: floating point `30.0`, expected i64");
    // This is one above the largest 64-bit signed integer, and the next literal is one below the
    // smallest. Both are refused rather than wrapped or clamped.
    EXPECT_EQ(nested("{" + std::string(q) + R"(,"expires_days":9223372036854775808})", quota),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(nested("{" + std::string(q) + R"(,"expires_days":-9223372036854775809})", quota),
              "invalid value: integer `-9223372036854775809`, expected i64");
    EXPECT_EQ(nested("{" + std::string(q) + R"(,"unit":"tokens"})", quota), "duplicate field `unit`");
    EXPECT_EQ(nested(R"({"unit":"requests","period":"day","scope":"account"})", quota),
              "missing field `evidence`");
    // `amount` at index 1 may be absent but `period` at index 2 may not, hence a length of 2 for
    // an array of one element.
    EXPECT_EQ(nested(R"(["requests"])", quota), "invalid length 2, expected struct Quota with 10 elements");

    auto only_url = signup(R"({"url":"u","min_age":18})");
    ASSERT_TRUE(only_url);
    EXPECT_EQ(*only_url, (Signup{"u", {}, {}, std::nullopt}));
    // Elements left off the end take the same defaults as missing keys, so the one-element array
    // equals the object above.
    auto as_array = signup(R"(["u"])");
    ASSERT_TRUE(as_array);
    EXPECT_EQ(*as_array, *only_url);
    std::string signup_written;
    JsonWriter sw(signup_written);
    write_value(sw, *only_url);
    EXPECT_EQ(signup_written, R"({"url":"u","requires":[],"regions_blocked":[],"notes":null})");
    EXPECT_EQ(nested("[]", signup), "invalid length 0, expected struct Signup with 4 elements");
    // Surplus elements give a different error from missing ones: the fifth element is reported as
    // trailing characters, with no word about the length.
    EXPECT_EQ(nested(R"(["u",[],[],null,1])", signup), "trailing characters");
}

TEST(CatalogJson, TermOnboardingAndOAuthRules) {
    auto term = [](std::string_view text) { return read_json_document<Term>(text); };
    auto onboarding = [](std::string_view text) { return read_json_document<Onboarding>(text); };
    auto oauth = [](std::string_view text) { return read_json_document<std::optional<OAuthInfo>>(text); };

    // Three spellings of one record: keys left out, the array form, and explicit nulls. All must
    // give the same value and the same written text.
    for (std::string_view text :
         {R"({"level":"L1"})", R"(["L1"])", R"({"level":"L1","oauth":null,"key_page":null})"}) {
        auto o = onboarding(text);
        ASSERT_TRUE(o) << text;
        EXPECT_EQ(*o, only_level());
        std::string written;
        JsonWriter w(written);
        write_value(w, *o);
        EXPECT_EQ(
            written,
            R"({"level":"L1","key_page":null,"key_pattern":null,"quota_api":null,"quota_headers":[],"oauth":null})");
    }
    EXPECT_EQ(nested(R"({"key_page":"k"})", onboarding), "missing field `level`");
    EXPECT_EQ(nested(R"({"level":"L1","quota_headers":null})", onboarding),
              "invalid type: null, expected a sequence");
    // The error inside `oauth` comes out as it is, without naming the outer field. `client_id` and
    // `scope` are missing as well, but they are optional and go unreported.
    EXPECT_EQ(
        nested(R"({"level":"L1","oauth":{"authorize_url":"a","token_url":"t","loopback":true}})", onboarding),
        "missing field `pkce`");

    const std::string_view base = R"("authorize_url":"a","token_url":"t","pkce":"S256","loopback":false)";
    auto with_null = oauth("{" + std::string(base) + R"(,"client_id":null,"docs":"https://docs"})");
    auto without = oauth("{" + std::string(base) + "}");
    // Both layers of both results are checked first, since the next line dereferences each
    // optional twice.
    ASSERT_TRUE(with_null && *with_null && without && *without);
    // A null `client_id` and a missing one cannot be told apart after reading, and the unknown
    // `docs` leaves no trace.
    EXPECT_EQ(**with_null, **without);
    std::string written;
    JsonWriter w(written);
    write_value(w, **with_null);
    EXPECT_EQ(
        written,
        R"({"authorize_url":"a","token_url":"t","client_id":null,"scope":null,"pkce":"S256","loopback":false})");
    EXPECT_EQ(nested(R"({"authorize_url":"a","token_url":"t","pkce":"S256","loopback":"yes"})", oauth),
              "invalid type: string \"yes\", expected a boolean");

    EXPECT_EQ(nested(R"({"point":"p","url":"a","url":"b"})", term), "duplicate field `url`");
    // Both fields of a term are required, so one element is too few, with the length given as 1,
    // while two are accepted.
    EXPECT_EQ(nested(R"(["p"])", term), "invalid length 1, expected struct Term with 2 elements");
    EXPECT_EQ(nested(R"(["p","u"])", term), "ok");
}

}  // namespace
}  // namespace qn
