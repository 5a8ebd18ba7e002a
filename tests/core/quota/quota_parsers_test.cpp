// Tests of the providers' quota reply parsers: the lines each provider's reply gives (clamps, number texts,
// reset times), the texts of replies they cannot read, and the number reading under them.
#include "core/quota/quota_parsers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/quota/quota_reading.hpp"
#include "core/time/rfc3339.hpp"

namespace {

using qn::QuotaItem;
using qn::UtcTime;
using Rows = std::vector<QuotaItem>;
using Outcome = std::variant<Rows, std::string>;  // rows, or the error text

// Throws on a text that is not an RFC 3339 instant. The three constants and tables below rely on
// this to reject a mistyped time.
UtcTime at(const char* text) {
    return qn::read_rfc3339_instant(text).value();
}

// A fixed clock makes the fallback reset time predictable: parsers that find no usable reset time
// are expected to give kMidnight, the start of the next UTC day after this instant.
const UtcTime kNow = at("2025-06-15T10:20:30.500Z");
const UtcTime kMidnight = at("2025-06-16T00:00:00Z");
constexpr std::nullopt_t none = std::nullopt;

// One reply and what the parser must make of it. The alternative held by expected decides which
// way run_table checks: rows mean success, a string means that exact error text.
struct Case {
    std::string reply;
    Outcome expected;
};

// Looks up the parser once and feeds it each reply with kNow as the current time. A failed ASSERT
// leaves this function, so the remaining cases of that table are not run.
void run_table(const char* provider, const std::vector<Case>& cases) {
    const qn::QuotaParser parser = qn::quota_parser_for(provider);
    ASSERT_NE(parser, nullptr) << provider;
    for (const auto& c : cases) {
        // The reply has to be well-formed JSON, since parse throws otherwise. The tables therefore
        // cover replies of an unexpected shape, not broken text.
        const auto result = parser(nlohmann::json::parse(c.reply), kNow);
        if (const auto* rows = std::get_if<Rows>(&c.expected)) {
            // The message after << is evaluated only when the assertion fails, so error() is not
            // called on a result that holds rows.
            ASSERT_TRUE(result.has_value()) << provider << " " << c.reply << ": " << result.error();
            // Whole vectors are compared, so the order of rows and their number count too. A NaN
            // never equals itself, which is why NaN results have a test of their own further down.
            EXPECT_EQ(*result, *rows) << provider << " " << c.reply;
        } else {
            ASSERT_FALSE(result.has_value()) << provider << " " << c.reply;
            EXPECT_EQ(result.error(), std::get<std::string>(c.expected)) << provider << " " << c.reply;
        }
    }
}

// Near misses must find nothing: another letter case, a trailing space, a shortened id, a longer
// id and the empty text. The result is then a null pointer, which callers have to check before
// calling it.
TEST(QuotaParserFor, MatchesProviderIdsExactly) {
    for (const char* id :
         {"dahl", "synap", "openrouter", "bazaarlink", "zerolimitai", "pollinations", "vercel-ai-gateway"}) {
        EXPECT_NE(qn::quota_parser_for(id), nullptr) << id;
    }
    for (const char* id : {"OpenRouter", "dahl ", "vercel-ai", "", "openrouter2"}) {
        EXPECT_EQ(qn::quota_parser_for(id), nullptr) << id;
    }
}

TEST(QuotaParsers, Dahl) {
    const auto row = [](double n) { return Rows{{"Key 剩余", "tokens", n, none, none, true}}; };
    const std::string missing = "返回里没有 /available_tokens";
    // Numbers may come as text with white space around them, here a no-break space and a newline:
    // "-3e2" gives -300. Negative values are kept, and 2^64, one more than a 64-bit unsigned
    // integer holds, is read as a double. Booleans, null, arrays and texts that are not wholly a
    // decimal number count as missing.
    run_table("dahl", {
                          {R"({"available_tokens": 1200})", row(1200)},
                          {R"({"available_tokens": "1200"})", row(1200)},
                          {R"({"available_tokens": " 12.5 "})", row(12.5)},
                          {"{\"available_tokens\": \"\u00a0-3e2\\n\"}", row(-300)},
                          {R"({"available_tokens": -5})", row(-5)},
                          {R"({"available_tokens": 18446744073709551616})", row(18446744073709551616.0)},
                          {R"({"available_tokens": "many"})", missing},
                          {R"({"available_tokens": "0x10"})", missing},
                          {R"({"available_tokens": "1,5"})", missing},
                          {R"({"available_tokens": null})", missing},
                          {R"({"available_tokens": true})", missing},
                          {R"({"available_tokens": [1]})", missing},
                          {R"({})", missing},
                          {R"([1, 2])", missing},
                      });
}

TEST(QuotaParsers, Synap) {
    // The reset time defaults to kMidnight, so a case names one only when the reply's own time is
    // expected to be used.
    const auto row = [](double left, UtcTime resets = kMidnight) {
        return Rows{{"全站今日免费容量", "percent", left, none, resets, true}};
    };
    // The percentage left is 100 * (1 - usedFraction), so 0.25 gives 75. While ceilingHit is false
    // it stays between 0.1 and 100: fractions 1 and 7 give 0.1, -1 gives 100. An absent or
    // unreadable fraction counts as nothing used, but "nan" is a number and ends at 0.1. A
    // ceilingHit of true gives 0 whatever the fraction. It must be a JSON boolean, and resetsAt
    // counts only as text at the top level.
    run_table("synap",
              {
                  {R"({"global": {"ceilingHit": false, "usedFraction": 0.25}})", row(75)},
                  {R"({"global": {"ceilingHit": false}})", row(100)},
                  {R"({"global": {"ceilingHit": false, "usedFraction": 1}})", row(0.1)},
                  {R"({"global": {"ceilingHit": false, "usedFraction": 7}})", row(0.1)},
                  {R"({"global": {"ceilingHit": false, "usedFraction": -1}})", row(100)},
                  {R"({"global": {"ceilingHit": false, "usedFraction": "nan"}})", row(0.1)},
                  {R"({"global": {"ceilingHit": false, "usedFraction": "lots"}})", row(100)},
                  {R"({"global": {"ceilingHit": true, "usedFraction": 0.25}})", row(0)},
                  {R"({"global": {"ceilingHit": false}, "resetsAt": "2025-06-15T18:00:00-04:00"})",
                   row(100, at("2025-06-15T22:00:00Z"))},
                  {R"({"global": {"ceilingHit": false, "resetsAt": "2025-06-15T18:00:00Z"}})", row(100)},
                  {R"({"global": {"ceilingHit": false}, "resetsAt": 1750000000})", row(100)},
                  {R"({"global": {"ceilingHit": "false"}})", std::string("返回里没有 global.ceilingHit")},
                  {R"({"global": {"ceilingHit": null}})", std::string("返回里没有 global.ceilingHit")},
                  {R"({"global": []})", std::string("返回里没有 global.ceilingHit")},
                  {R"({"global": null})", std::string("返回里没有 global.ceilingHit")},
                  {R"({"ceilingHit": false})", std::string("返回里没有 global")},
              });
}

TEST(QuotaParsers, OpenRouter) {
    // The daily row resets at the next UTC midnight and gates free use; the paid row below has no
    // reset time and does not gate it.
    const auto daily = [](double left, double limit) {
        return QuotaItem{"免费模型今日请求", "requests", left, limit, kMidnight, true};
    };
    const auto paid = [](double left, double limit) {
        return QuotaItem{"Key 付费额度", "usd", left, limit, none, false};
    };
    // The text in more follows the inner object, so it must begin with a comma. Its limit and
    // limit_remaining become members of data, apart from the daily limit of the same name.
    const auto reply = [](const std::string& daily_json, const std::string& more = "") {
        return R"({"data": {"free_model_daily_requests": )" + daily_json + more + "}}";
    };
    // The daily row takes the smaller of remaining and limit - used: with 50, 40 and 20 that is
    // min(40, 30) = 30. If one of the two is absent or NaN the other decides, and if the only
    // value is NaN the result is 0. Results below zero become 0, as with 60 used of 50. The paid
    // row needs both of its numbers and is left out, without an error, when one cannot be read. A
    // missing daily limit is an error.
    run_table("openrouter",
              {
                  {reply(R"({"limit": 50, "remaining": 40, "used": 20})"), Rows{daily(30, 50)}},
                  {reply(R"({"limit": 50, "remaining": 10, "used": 20})"), Rows{daily(10, 50)}},
                  {reply(R"({"limit": 50, "remaining": 40})"), Rows{daily(40, 50)}},
                  {reply(R"({"limit": 50, "used": 60})"), Rows{daily(0, 50)}},
                  {reply(R"({"limit": "50", "remaining": -3})"), Rows{daily(0, 50)}},
                  {reply(R"({"limit": 50, "remaining": "nan", "used": 20})"), Rows{daily(30, 50)}},
                  {reply(R"({"limit": 50, "remaining": 40, "used": "nan"})"), Rows{daily(40, 50)}},
                  {reply(R"({"limit": 50, "remaining": "nan"})"), Rows{daily(0, 50)}},
                  {reply(R"({"limit": 50, "remaining": 40})", R"(, "limit": 10, "limit_remaining": -2)"),
                   Rows{daily(40, 50), paid(0, 10)}},
                  {reply(R"({"limit": 50, "remaining": 40})", R"(, "limit": "10", "limit_remaining": 4.5)"),
                   Rows{daily(40, 50), paid(4.5, 10)}},
                  {reply(R"({"limit": 50, "remaining": 40})", R"(, "limit": 10)"), Rows{daily(40, 50)}},
                  {reply(R"({"limit": 50, "remaining": 40})", R"(, "limit": null, "limit_remaining": 3)"),
                   Rows{daily(40, 50)}},
                  {reply(R"({"limit": 50})"), std::string("返回里没有 free_model_daily_requests.remaining")},
                  {reply(R"({"limit": 50, "remaining": null, "used": "x"})"),
                   std::string("返回里没有 free_model_daily_requests.remaining")},
                  {reply(R"({"remaining": 40})"), std::string("返回里没有 /limit")},
                  {reply(R"({"limit": null, "remaining": 40})"), std::string("返回里没有 /limit")},
                  {reply("null"), std::string("返回里没有 /limit")},
                  {R"({"data": {}})", std::string("返回里没有 free_model_daily_requests")},
                  {R"({"data": null})", std::string("返回里没有 free_model_daily_requests")},
                  {R"({"free_model_daily_requests": {}})", std::string("返回里没有 data")},
              });
}

TEST(QuotaParsers, BazaarLink) {
    const auto row = [](double left, std::optional<double> limit) {
        return Rows{{"可用余额", "usd", left, limit, none, false}};
    };
    // A negative balance is kept, unlike the request counts of other providers. The limit is
    // optional, so "ten" or null leaves it empty, while an unreadable limit_remaining fails the
    // whole reply.
    run_table("bazaarlink",
              {
                  {R"({"data": {"limit_remaining": 3.25, "limit": 10}})", row(3.25, 10)},
                  {R"({"data": {"limit_remaining": -1.5, "limit": 10}})", row(-1.5, 10)},
                  {R"({"data": {"limit_remaining": "2", "limit": "ten"}})", row(2, none)},
                  {R"({"data": {"limit_remaining": 2, "limit": null}})", row(2, none)},
                  {R"({"data": {"limit_remaining": null}})", std::string("返回里没有 /limit_remaining")},
                  {R"({"data": "5"})", std::string("返回里没有 /limit_remaining")},
                  {R"({"limit_remaining": 5})", std::string("返回里没有 data")},
              });
}

TEST(QuotaParsers, ZeroLimitAi) {
    const auto row = [](double left, std::optional<double> limit, UtcTime resets = kMidnight) {
        return Rows{{"今日调用", "requests", left, limit, resets, true}};
    };
    // Calls left are held at 0 or more, and NaN also becomes 0. A reset time may use a space or a
    // small t between date and time, and 08:00 at +08:00 is 00:00 UTC. A number or a text that is
    // no time falls back to kMidnight instead of failing the reply.
    run_table("zerolimitai",
              {
                  {R"({"today": {"remaining": 80, "limit": 100, "resets_at": "2025-03-01 08:00:00+08:00"}})",
                   row(80, 100, at("2025-03-01T00:00:00Z"))},
                  {R"({"today": {"remaining": 80, "resets_at": "2025-03-01t00:00:00z"}})",
                   row(80, none, at("2025-03-01T00:00:00Z"))},
                  {R"({"today": {"remaining": -4, "resets_at": 1740787200}})", row(0, none)},
                  {R"({"today": {"remaining": "nan", "resets_at": "tomorrow"}})", row(0, none)},
                  {R"({"today": {"remaining": 1, "limit": false}})", row(1, none)},
                  {R"({"today": {"limit": 100}})", std::string("返回里没有 /remaining")},
                  {R"({"today": {"remaining": null}})", std::string("返回里没有 /remaining")},
                  {R"({"today": 5})", std::string("返回里没有 /remaining")},
                  {R"({"remaining": 5})", std::string("返回里没有 today")},
              });
}

TEST(QuotaParsers, Pollinations) {
    const QuotaItem quest{"Quest 余额", "usd", 1.5, none, none, true};
    const QuotaItem paid{"付费余额", "usd", 4, none, none, false};
    const QuotaItem budget{"Key 预算余额", "usd", 7, none, none, true};
    // An accountBalance object decides the outcome alone: tier is required, paid is optional, and
    // balance is ignored even when tier is missing. Only when accountBalance is absent or not an
    // object is balance read, and it then gives the single budget row.
    run_table("pollinations",
              {
                  {R"({"accountBalance": {"tier": 1.5, "paid": 4}})", Rows{quest, paid}},
                  {R"({"accountBalance": {"tier": "1.5", "paid": "n/a"}, "balance": 7})", Rows{quest}},
                  {R"({"accountBalance": {"tier": 1.5, "paid": null}})", Rows{quest}},
                  {R"({"accountBalance": 12, "balance": 7})", Rows{budget}},
                  {R"({"accountBalance": null, "balance": "7"})", Rows{budget}},
                  {R"({"balance": 7})", Rows{budget}},
                  {R"({"accountBalance": {"paid": 4}, "balance": 7})", std::string("返回里没有 /tier")},
                  {R"({"accountBalance": [1]})", std::string("返回里没有 /balance")},
                  {R"({})", std::string("返回里没有 /balance")},
              });
}

TEST(QuotaParsers, VercelAiGateway) {
    // The gateway row's gates_free varies with the token pass, so each case has to state it.
    const auto gateway = [](bool gates_free) {
        return QuotaItem{"AI Gateway 余额", "usd", 2.5, none, none, gates_free};
    };
    // Without a readable resets_at the pass has no reset time at all; there is no fallback to
    // midnight here.
    const auto pass = [](double left, std::optional<UtcTime> resets = std::nullopt) {
        return QuotaItem{"Token Pass", "usd", left, none, resets, false};
    };
    // A pass with something left turns off gates_free on the gateway row: remaining 5 gives false,
    // while 0 and -1 give true. The pass row is still listed in those cases, with its value
    // unchanged. A token_pass that is no object or has no number adds no row and no error, but a
    // missing balance fails the reply even beside a usable pass.
    run_table(
        "vercel-ai-gateway",
        {
            {R"({"balance": 2.5})", Rows{gateway(true)}},
            {R"({"balance": "2.5", "token_pass": {"remaining": 5}})", Rows{gateway(false), pass(5)}},
            {R"({"balance": 2.5, "token_pass": {"remaining": 0}})", Rows{gateway(true), pass(0)}},
            {R"({"balance": 2.5, "token_pass": {"remaining": -1}})", Rows{gateway(true), pass(-1)}},
            {R"({"balance": 2.5, "token_pass": {"remaining": "5", "resets_at": "2025-07-01T00:00:00Z"}})",
             Rows{gateway(false), pass(5, at("2025-07-01T00:00:00Z"))}},
            {R"({"balance": 2.5, "token_pass": {"remaining": null}})", Rows{gateway(true)}},
            {R"({"balance": 2.5, "token_pass": [{"remaining": 5}]})", Rows{gateway(true)}},
            {R"({"balance": 2.5, "token_pass": "5"})", Rows{gateway(true)}},
            {R"({"balance": null, "token_pass": {"remaining": 5}})", std::string("返回里没有 /balance")},
            {R"("2.5")", std::string("返回里没有 /balance")},
        });
}

TEST(QuotaParsers, NotANumberFromTextStaysWhereNoClampApplies) {
    const auto rows =
        qn::quota_parser_for("dahl")(nlohmann::json::parse(R"({"available_tokens": "NaN"})"), kNow);
    ASSERT_TRUE(rows.has_value());
    // NaN compares unequal to itself, so the comparison of whole rows in run_table could not check
    // this value.
    EXPECT_TRUE(std::isnan(rows->at(0).left));
    const auto inf =
        qn::quota_parser_for("dahl")(nlohmann::json::parse(R"({"available_tokens": "-Infinity"})"), kNow);
    EXPECT_EQ(inf->at(0).left, -std::numeric_limits<double>::infinity());
}

TEST(QuotaNumber, FollowsJsonPointersAndNamesThemInErrors) {
    // The key b/c has a slash in it, which a JSON pointer writes as ~1, so /a/b~1c/1 is the second
    // array element. The pointer / means the member with the empty name, not the whole document.
    const auto doc = nlohmann::json::parse(R"({"a": {"b/c": [1, "2.5"]}, "": 3})");
    EXPECT_EQ(qn::quota_number(doc, "/a/b~1c/1").value(), 2.5);
    EXPECT_EQ(qn::quota_number(doc, "/a/b~1c/0").value(), 1);
    EXPECT_EQ(qn::quota_number(doc, "/").value(), 3);
    // Pointers that lead nowhere or are malformed give an error instead of an exception: an index
    // past the end, the - position after the last element, an index with a leading zero, and a
    // pointer without its first slash. /a exists but is an object. The error repeats the pointer
    // as it was passed, with ~1 left as it is.
    EXPECT_EQ(qn::quota_number(doc, "/a/b~1c/2").error(), "返回里没有 /a/b~1c/2");
    EXPECT_EQ(qn::quota_number(doc, "/a/b~1c/-").error(), "返回里没有 /a/b~1c/-");
    EXPECT_EQ(qn::quota_number(doc, "/a/b~1c/01").error(), "返回里没有 /a/b~1c/01");
    EXPECT_EQ(qn::quota_number(doc, "/a").error(), "返回里没有 /a");
    EXPECT_EQ(qn::quota_number(doc, "no-slash").error(), "返回里没有 no-slash");
}

TEST(JsonToNumber, ReadsNumbersAndNumberTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // The whole text, after trimming Unicode spaces such as U+2003 and U+3000, must be one decimal
    // number. A digit is needed on one side of the point, so ".5" and "5." pass but "." does not.
    // Too large a value becomes infinity and too small a one becomes 0, not a failure. Hex, digit
    // separators, inner spaces and digits outside ASCII are refused.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"12", 12},
        {"-0.5", -0.5},
        {"1e3", 1000},
        {R"("+7")", 7},
        {R"(" .5 ")", 0.5},
        {R"("5.")", 5},
        {R"("2E-2")", 0.02},
        {R"("inf")", inf},
        {R"("-INFINITY")", -inf},
        {R"("1e999")", inf},
        {R"("-1e999")", -inf},
        {R"("1e-999")", 0},
        {"\"\u2003 42 \u3000\"", 42},
        {R"("")", none},
        {R"(".")", none},
        {R"("e5")", none},
        {R"("1e")", none},
        {R"("0x1A")", none},
        {R"("1_000")", none},
        {R"("1 000")", none},
        {R"("++1")", none},
        {R"("infinit")", none},
        {R"("١٢")", none},
        {"null", none},
        {"false", none},
        {"{}", none},
    };
    for (const auto& [text, expected] : cases) {
        // Each text is parsed as JSON first, so the cases with inner quotes test number texts and
        // those without test plain JSON values.
        EXPECT_EQ(qn::json_to_number(nlohmann::json::parse(text)), expected) << text;
    }
}

TEST(NextUtcMidnight, StartsTheFollowingUtcDay) {
    // A time in the last millisecond of the year must carry over into the next day, month and
    // year.
    EXPECT_EQ(qn::next_utc_midnight(at("2025-12-31T23:59:59.999Z")), at("2026-01-01T00:00:00Z"));
    EXPECT_EQ(qn::next_utc_midnight(at("2024-02-28T10:00:00Z")), at("2024-02-29T00:00:00Z"));
    // An exact midnight gives the next one, not itself, so the result is always later than the
    // time passed in these cases.
    EXPECT_EQ(qn::next_utc_midnight(at("2024-02-29T00:00:00Z")), at("2024-03-01T00:00:00Z"));
    // Times before 1970 need their day rounded down. Noon on 1969-12-31 is -43,200 s, which
    // belongs to day -1, and the following day is day 0. Rounding towards zero would give day 0
    // and then 2 January.
    EXPECT_EQ(qn::next_utc_midnight(at("1969-12-31T12:00:00Z")), at("1970-01-01T00:00:00Z"));
}

}  // namespace
