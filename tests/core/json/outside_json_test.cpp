// Tests of parsing JSON from outside: deep nesting refused before parsing, any value read, syntax errors.
#include "core/json/outside_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text/utf8_lossy.hpp"

namespace {

// Gives parse_outside_json texts that are too deep, valid, broken or not UTF-8, and checks the
// value or the error text it returns. The depth check, json_depth_within, is also called directly,
// since it works on text that need not be complete JSON.
TEST(OutsideJson, RefusesDeepNestingBeforeParsing) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const auto result = qn::parse_outside_json(deep);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "JSON nested deeper than 128 levels");

    const std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(qn::parse_outside_json(ok).has_value());
    // The brackets are never closed, yet the answer is already no: the 129th opening passes the
    // default limit.
    EXPECT_FALSE(qn::json_depth_within(std::string(129, '{')));
    // Brackets inside strings, escaped quotes included, do not count.
    EXPECT_TRUE(qn::json_depth_within("[\"\\\"" + std::string(500, '[') + "\"]", 2));
}

TEST(OutsideJson, ParsesAnyValueAndReportsSyntaxErrors) {
    EXPECT_EQ(qn::parse_outside_json("42").value(), 42);
    EXPECT_EQ(qn::parse_outside_json(R"({"a":[1,{"b":null}]})").value()["a"][1]["b"], nullptr);
    EXPECT_FALSE(qn::parse_outside_json("{\"a\":").has_value());
    // An empty text is an error, not a null value.
    EXPECT_FALSE(qn::parse_outside_json("").has_value());
}

TEST(OutsideJson, ErrorTextsAreUtf8WhateverBytesTheTextHolds) {
    // The stray bytes sit in a value, in a key, after the value, outside any string and in a
    // sequence cut off by the end; an error text that quoted them raw would fail the check.
    for (const std::string text :
         {"{\"a\":\"\xff\xfe\"}", "{\"a\xff\":1}", "[1] \xff", "\xe9t\xe9", "\"\xc3"}) {
        const auto result = qn::parse_outside_json(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_TRUE(qn::is_valid_utf8(result.error())) << result.error();
    }
}

}  // namespace
