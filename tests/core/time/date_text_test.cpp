// Tests of reading dates in text: the mail and HTTP date forms, and RFC 3339 instants with offsets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/time/http_date.hpp"
#include "core/time/rfc3339.hpp"

namespace {

std::optional<std::int64_t> http_millis(const std::string& text) {
    const auto t = qn::read_http_date(text);
    return t ? std::optional(t->unix_millis()) : std::nullopt;
}

std::optional<std::int64_t> rfc3339_millis(const std::string& text) {
    const auto t = qn::read_rfc3339_instant(text);
    return t ? std::optional(t->unix_millis()) : std::nullopt;
}

constexpr std::int64_t kNov6 = 784111777000;  // 1994-11-06T08:49:37Z

TEST(ReadHttpDate, AcceptsTheMailAndHttpForms) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6},
        {"sun, 6 nov 1994 08:49:37 gmt", kNov6},
        {"06 Nov 1994 08:49:37 GMT", kNov6},
        {"Sun,  06 Nov 1994  09:49:37 +0100", kNov6},
        {"Sun, 06 Nov 1994 03:49:37 EST", kNov6},
        // The day name is that of the date as written, in its own zone, not of the date in UTC.
        {"Mon, 07 Nov 1994 01:49:37 +1700", kNov6},
        {"Sat, 05 Nov 1994 23:49:37 PST", kNov6 - 3600000},
        {"Sun, 07 Nov 1994 01:49:37 +1700", std::nullopt},
        {"Sun, 06 Nov 94 08:49:37 UT", kNov6},
        {"Sun, 06 Nov 1994 08:49 GMT", kNov6 - 37000},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6},
        {"Sun Nov  6 08:49:37 1994", kNov6},
        {"Mon, 06 Nov 1994 08:49:37 GMT", std::nullopt},  // wrong day name
        {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT x", std::nullopt},
        {"1994-11-06T08:49:37Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(http_millis(text), expected) << text;
}

TEST(ReadRfc3339Instant, ConvertsOffsetsAndSeparators) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"1994-11-06T08:49:37Z", kNov6},
        {"1994-11-06t08:49:37z", kNov6},
        {"1994-11-06 16:49:37.250+08:00", kNov6 + 250},
        {"1994-11-05T23:49:37-09:00", kNov6},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"1994-11-06T08:49:37", std::nullopt},
        {"1994-11-06T08:49Z", std::nullopt},
        {"1994-11-06T08:49:37.Z", std::nullopt},
        {" 1994-11-06T08:49:37Z", std::nullopt},
        {"1994-11-06T08:49:37+0800", std::nullopt},
        {"1994-11-06T08:49:37 Z", std::nullopt},
        {"1994-11-06T08:49:37UTC", std::nullopt},
        {"1994-11-06T08:48:60Z", kNov6 - 37000},  // a leap second counts on into the next minute
        {"1994-11-06T08:49:61Z", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(rfc3339_millis(text), expected) << text;
}

}  // namespace
