// Tests of the account record's JSON: golden compact and pretty forms, round trips, defaults of absent
// fields, the reading rules with their error texts and positions, unknown keys dropped, and lists.
#include "core/records/account_json.hpp"

#include <gtest/gtest.h>

#include "core/json/json_document.hpp"
#include "core/time/rfc3339.hpp"

namespace qn {
namespace {

// Turns a literal into a time for the tests. value() throws if the text doesn't parse, so a
// mistyped literal fails the test instead of giving a wrong time.
UtcTime at(std::string_view text) {
    return parse_rfc3339(text).value();
}

// Mixes the cases that affect the written form: both a calendar and a rolling window, a quoted
// label, non-ASCII text, a fraction of a second, and optional fields both set and absent. The two
// golden texts below describe exactly this record, so a change here needs the same change in both.
Account sample_account() {
    Account a;
    a.id = "groq-2";
    a.provider_id = "groq";
    a.label = "Groq \xE4\xBA\x8C\xE5\x8F\xB7";  // "Groq 二号"
    a.base_url = "https://api.groq.com/openai/v1";
    a.enabled = false;
    a.margin = 0.9;
    a.limits = {
        Limit{Unit::requests, 900, 1000, Window{Window::Calendar{Period::day, 0, 0, "UTC"}},
              "daily \"requests\""},
        Limit{Unit::tokens, 450000, 500000, Window{Window::Rolling{60}}, "tpm"},
    };
    a.added_at = at("2025-03-01T00:00:00.120Z");
    a.model_suffix = ":free";
    a.models = {"llama-3.3-70b", "qwen/qwq"};
    return a;
}

// Raw literals keep backslashes as they are, so \" inside them is the two-character JSON escape.
// The label's bytes need real escapes and therefore sit in an ordinary literal between the raw
// ones. Caps, amounts and the margin are written as floats (900.0), while hour, minute and seconds
// stay integers.
constexpr std::string_view sample_compact =
    R"({"id":"groq-2","provider_id":"groq","label":"Groq )"
    "\xE4\xBA\x8C\xE5\x8F\xB7"
    R"(","base_url":"https://api.groq.com/openai/v1","enabled":false,"margin":0.9,"limits":[)"
    R"({"unit":"requests","cap":900.0,"amount":1000.0,"window":{"kind":"calendar","period":"day","hour":0,"minute":0,"tz":"UTC"},"label":"daily \"requests\""},)"
    R"({"unit":"tokens","cap":450000.0,"amount":500000.0,"window":{"kind":"rolling","seconds":60},"label":"tpm"}],)"
    R"("added_at":"2025-03-01T00:00:00.120Z","anthropic_base_url":null,"model_suffix":":free",)"
    R"("models":["llama-3.3-70b","qwen/qwq"],"quota_headers":[],"quota_api":null})";

// Indents by two spaces per level. An empty list stays on one line as [], absent optional fields
// are written as null, and no newline follows the last brace.
constexpr std::string_view sample_pretty =
    "{\n"
    "  \"id\": \"groq-2\",\n"
    "  \"provider_id\": \"groq\",\n"
    "  \"label\": \"Groq \xE4\xBA\x8C\xE5\x8F\xB7\",\n"
    "  \"base_url\": \"https://api.groq.com/openai/v1\",\n"
    "  \"enabled\": false,\n"
    "  \"margin\": 0.9,\n"
    "  \"limits\": [\n"
    "    {\n"
    "      \"unit\": \"requests\",\n"
    "      \"cap\": 900.0,\n"
    "      \"amount\": 1000.0,\n"
    "      \"window\": {\n"
    "        \"kind\": \"calendar\",\n"
    "        \"period\": \"day\",\n"
    "        \"hour\": 0,\n"
    "        \"minute\": 0,\n"
    "        \"tz\": \"UTC\"\n"
    "      },\n"
    "      \"label\": \"daily \\\"requests\\\"\"\n"
    "    },\n"
    "    {\n"
    "      \"unit\": \"tokens\",\n"
    "      \"cap\": 450000.0,\n"
    "      \"amount\": 500000.0,\n"
    "      \"window\": {\n"
    "        \"kind\": \"rolling\",\n"
    "        \"seconds\": 60\n"
    "      },\n"
    "      \"label\": \"tpm\"\n"
    "    }\n"
    "  ],\n"
    "  \"added_at\": \"2025-03-01T00:00:00.120Z\",\n"
    "  \"anthropic_base_url\": null,\n"
    "  \"model_suffix\": \":free\",\n"
    "  \"models\": [\n"
    "    \"llama-3.3-70b\",\n"
    "    \"qwen/qwq\"\n"
    "  ],\n"
    "  \"quota_headers\": [],\n"
    "  \"quota_api\": null\n"
    "}";

JsonResult<Account> read(std::string_view text) {
    return read_json_document<Account>(text);
}

// The smallest account object: only its required keys.
constexpr std::string_view minimal =
    R"({"id":"a","provider_id":"p","label":"L","base_url":"https://x","enabled":true,"added_at":"2025-03-01T00:00:00Z"})";

// `minimal` with `extra` inserted after its opening brace.
std::string minimal_with(std::string_view extra) {
    // Drops the opening brace of `minimal` and puts a new one before `extra`, so "margin":null
    // gives {"margin":null,"id":"a",… The inserted text must not be empty or end in a comma, and a
    // key that `minimal` already has would be a duplicate.
    return "{" + std::string(extra) + "," + std::string(minimal.substr(1));
}

TEST(AccountJson, CompactAndPrettyGoldenForms) {
    std::string compact;
    write_account(compact, sample_account());
    EXPECT_EQ(compact, sample_compact);
    std::string pretty;
    write_json_document(pretty, sample_account(), JsonWriter::Layout::pretty);
    EXPECT_EQ(pretty, sample_pretty);
}

TEST(AccountJson, BothLayoutsReadBackEqual) {
    Account full = sample_account();
    full.anthropic_base_url = "https://api.example.com/anthropic";
    full.quota_api = "https://api.example.com/quota";
    full.quota_headers = {"x-ratelimit-remaining-requests"};
    full.margin = 0.05;
    // Covers the characters that need care in JSON strings: a control character without a short
    // escape, tab, newline, backslash and quote, along with a slash and non-ASCII text.
    full.label = std::string("ctl\x01\t\n/\\\"") + "\xE4\xB8\xAD";
    full.added_at = at("2025-03-01T00:00:00.123456789Z");
    // A very large number and 0.1, which has no exact binary form, must both come back equal, so
    // the writer may not round to a few digits.
    full.limits.push_back(Limit{Unit::requests, 1e300, 0.1, Window{Window::OneTime{}}, ""});
    // The lowest 64-bit integer has no positive counterpart in its type, so a reader that parsed
    // the digits first and negated afterwards would overflow.
    full.limits.push_back(Limit{Unit::requests, 1, 1, Window{Window::Rolling{INT64_MIN}}, "x"});
    for (const Account& a : {full, sample_account()}) {
        std::string compact;
        write_account(compact, a);
        std::string pretty;
        write_json_document(pretty, a, JsonWriter::Layout::pretty);
        for (const std::string& text : {compact, pretty}) {
            auto back = read(text);
            ASSERT_TRUE(back) << back.error().text();
            EXPECT_EQ(*back, a);
        }
    }
}

TEST(AccountJson, AbsentFieldsTakeTheirDefaults) {
    // The third text gives the fields by position instead of by name. It has to spell out the
    // margin and the empty limits because the required added_at comes after them; the five
    // optional places at the end may be left off.
    for (const std::string& text :
         {std::string(minimal),
          minimal_with(R"("anthropic_base_url":null,"model_suffix":null,"quota_api":null)"),
          std::string(R"(["a","p","L","https://x",true,0.9,[],"2025-03-01T00:00:00Z"])")}) {
        auto a = read(text);
        ASSERT_TRUE(a) << text << ": " << a.error().text();
        EXPECT_EQ(a->margin, 0.9);
        EXPECT_TRUE(a->limits.empty());
        EXPECT_TRUE(a->models.empty());
        EXPECT_TRUE(a->quota_headers.empty());
        EXPECT_FALSE(a->anthropic_base_url);
        EXPECT_FALSE(a->model_suffix);
        EXPECT_FALSE(a->quota_api);
        EXPECT_EQ(a->added_at, at("2025-03-01T00:00:00Z"));
    }
    // The empty text is a text, not absence.
    auto a = read(minimal_with(R"("model_suffix":"")"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->model_suffix, "");
}

// Defaults apply to absent keys and not to null: "limits":null is an error, though leaving limits
// out is fine. A wrong type is reported as soon as it is met, so {"enabled":null} complains about
// the value and not about the missing id. Missing keys are noticed at the end and named in field
// order: without label and added_at, label is reported. Key names are case-sensitive, so "ID" is
// an unknown key and id counts as missing.
TEST(AccountJson, ReadingRulesAndTheirErrors) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {minimal_with(R"("limits":null)"), "invalid type: null, expected a sequence"},
        {minimal_with(R"("models":null)"), "invalid type: null, expected a sequence"},
        {minimal_with(R"("quota_headers":null)"), "invalid type: null, expected a sequence"},
        {minimal_with(R"("margin":null)"), "invalid type: null, expected f64"},
        {minimal_with(R"("margin":"0.9")"), R"(invalid type: string "0.9", expected f64)"},
        {R"({"enabled":null})", "invalid type: null, expected a boolean"},
        {R"({"id":null})", "invalid type: null, expected a string"},
        {R"({"added_at":null})", "invalid type: null, expected an RFC 3339 formatted date and time string"},
        {R"({"added_at":1740787200})",
         "invalid type: integer `1740787200`, expected an RFC 3339 formatted date and time string"},
        {R"({"added_at":"2025-03-01"})", "premature end of input"},
        {R"({"quota_api":5})", "invalid type: integer `5`, expected a string"},
        {R"({"models":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"limits":[{}]})", "missing field `unit`"},
        {R"({"id":"a","provider_id":"p","base_url":"b","enabled":true})", "missing field `label`"},
        {R"({"id":"a","id":"a"})", "duplicate field `id`"},
        {R"({"ID":"a","provider_id":"p","label":"L","base_url":"b","enabled":true,"added_at":"2025-03-01T00:00:00Z"})",
         "missing field `id`"},
        {R"(["a","p","L","https://x",true,0.9,[]])",
         "invalid length 7, expected struct Account with 13 elements"},
        {R"(["a","p","L","https://x",true,0.9,[],"2025-03-01T00:00:00Z",null,null,[],[],null,1])",
         "trailing characters"},
        {R"("a")", R"(invalid type: string "a", expected struct Account)"},
        {"null", "invalid type: null, expected struct Account"},
    };
    for (const auto& c : cases) {
        auto a = read(c.text);
        // Must end the test when reading succeeds, since the following line calls error().
        ASSERT_FALSE(a) << c.text;
        EXPECT_EQ(a.error().message, c.error) << c.text;
    }
}

TEST(AccountJson, ErrorsNameWhereReadingStopped) {
    auto dup = read("{\"id\":\"a\",\n \"id\":\"b\"}");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().text(), "duplicate field `id` at line 2 column 5");
    auto missing = read(R"({"id":"a"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing field `provider_id` at line 1 column 10");
    auto date = read(R"({"added_at":"2025-03-01T00:00:00Q"})");
    ASSERT_FALSE(date);
    EXPECT_EQ(date.error().text(), "input contains invalid characters at line 1 column 34");
}

TEST(AccountJson, UnknownKeysAreSkippedAndNotWrittenBack) {
    // The unknown key appears twice, once with a nested value: the duplicate rule covers known
    // fields only, and a skipped value is passed over whole, whatever it contains.
    auto a = read(minimal_with(R"("key":"sk-secret","key":{"nested":[1,{"x":null}]})"));
    ASSERT_TRUE(a) << a.error().text();
    std::string out;
    write_account(out, *a);
    // Looks for "key" anywhere in the output, which works because no field name or value of this
    // record contains it. A secret put into the file by hand is therefore dropped at the next
    // save.
    EXPECT_EQ(out.find("key"), std::string::npos);
    EXPECT_EQ(out.find("sk-secret"), std::string::npos);
}

TEST(AccountJson, OffsetsAreReadIntoUtcAndNumbersKeepTheirFloatForm) {
    // Limits and windows can be given by position too, and a one-time window needs nothing but its
    // kind. Whole numbers are accepted for float fields and come out as floats: 1 as 1.0, 900 as
    // 900.0, 1e3 as 1000.0. The time 08:00 at +08:00 is stored as 00:00 UTC, and the offset itself
    // is not kept.
    auto a =
        read(R"({"id":"a","provider_id":"p","label":"L","base_url":"https://x","enabled":true,"margin":1,)"
             R"("limits":[["tokens",900,1e3,["one_time"],"x"]],"added_at":"2025-03-01T08:00:00+08:00"})");
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(format_rfc3339(a->added_at), "2025-03-01T00:00:00Z");
    std::string out;
    write_account(out, *a);
    EXPECT_NE(
        out.find(
            R"("margin":1.0,"limits":[{"unit":"tokens","cap":900.0,"amount":1000.0,"window":{"kind":"one_time"})"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("added_at":"2025-03-01T00:00:00Z")"), std::string::npos) << out;
}

TEST(AccountJson, ListsInBothForms) {
    std::string compact;
    write_account_list(compact, {});
    EXPECT_EQ(compact, "[]");
    const std::vector<Account> two{sample_account(), sample_account()};
    compact.clear();
    write_account_list(compact, two);
    EXPECT_EQ(compact, "[" + std::string(sample_compact) + "," + std::string(sample_compact) + "]");
    // White space after the list is allowed, carriage return and tab included. Anything else is
    // refused at its own position: the x after "[] " stands in column 4.
    auto back = read_account_list(compact + " \r\n\t");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, two);

    auto not_a_list = read_account_list(std::string(minimal));
    ASSERT_FALSE(not_a_list);
    EXPECT_EQ(not_a_list.error().text(), "invalid type: map, expected a sequence at line 1 column 1");
    auto trailing = read_account_list("[] x");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().text(), "trailing characters at line 1 column 4");
}

}  // namespace
}  // namespace qn
