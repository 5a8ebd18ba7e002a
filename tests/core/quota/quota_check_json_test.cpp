// Tests of the quota check's JSON: lines with or without limit and reset, non-finite numbers, errors.
#include "core/quota/quota_check_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/time/rfc3339.hpp"

namespace qn {
namespace {

// The text must be valid RFC 3339: value() throws on a failed parse, so a typo in a test's time
// stops that test instead of comparing a wrong time.
UtcTime at(std::string_view text) {
    return parse_rfc3339(text).value();
}

TEST(QuotaCheckJson, ItemsWithAndWithoutOptionalValues) {
    std::string out;
    write_quota_item(out, QuotaItem{"\xE4\xBD\x99\xE9\xA2\x9D", "usd", 0, std::nullopt, std::nullopt, false});
    EXPECT_EQ(out,
              "{\"label\":\"\xE4\xBD\x99\xE9\xA2\x9D\",\"unit\":\"usd\",\"left\":0.0,\"limit\":null,"
              "\"resets_at\":null,\"gates_free\":false}");
    out.clear();
    // The offset is turned into UTC: midnight on 2 March at +08:00 is 16:00 on 1 March. The
    // fraction .5 is written with three digits.
    write_quota_item(out,
                     QuotaItem{"daily", "requests", 12.5, 1000, at("2025-03-02T00:00:00.5+08:00"), true});
    EXPECT_EQ(out, R"({"label":"daily","unit":"requests","left":12.5,"limit":1000.0,)"
                   R"("resets_at":"2025-03-01T16:00:00.500Z","gates_free":true})");
    out.clear();
    // JSON has no NaN or infinity, so both become null; an infinite limit then reads the same as
    // no limit.
    write_quota_item(out, QuotaItem{"x", "percent", std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), std::nullopt, true});
    EXPECT_EQ(
        out, R"({"label":"x","unit":"percent","left":null,"limit":null,"resets_at":null,"gates_free":true})");
}

TEST(QuotaCheckJson, ChecksWithRowsOrWithAnError) {
    std::string out;
    write_quota_check(out, QuotaCheck{at("2025-03-01T00:00:00Z"), {}, "HTTP 401"});
    EXPECT_EQ(out, R"({"checked_at":"2025-03-01T00:00:00Z","items":[],"error":"HTTP 401"})");
    out.clear();
    // Here the fraction needs six digits and keeps them, while a time on a whole second, as above,
    // has none.
    write_quota_check(out, QuotaCheck{at("2025-03-01T00:00:00.123456Z"),
                                      {QuotaItem{"a", "tokens", 1e6, std::nullopt, std::nullopt, true},
                                       QuotaItem{"b", "usd", 0.25, 5, std::nullopt, false}},
                                      std::nullopt});
    EXPECT_EQ(
        out,
        R"({"checked_at":"2025-03-01T00:00:00.123456Z","items":[)"
        R"({"label":"a","unit":"tokens","left":1000000.0,"limit":null,"resets_at":null,"gates_free":true},)"
        R"({"label":"b","unit":"usd","left":0.25,"limit":5.0,"resets_at":null,"gates_free":false}],"error":null})");
}

}  // namespace
}  // namespace qn
