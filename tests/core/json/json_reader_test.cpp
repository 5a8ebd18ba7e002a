// Tests of the JSON reader: the error texts and positions of malformed documents, the nesting limit,
// unescaping, number kinds and ranges, and agreement with a strict parser on randomly edited documents.
#include "core/json/json_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <regex>
#include <string>

#include "core/json/json_document.hpp"

namespace qn {
namespace {

// Drives JsonReader in two ways. The tests of whole documents go through skip_document, which
// captures one value under read_json_document, so that empty input and characters after the value
// are errors too. The tests of strings, numbers and type errors build a reader directly on a short
// text and make a single call. Both ways end in a value or an error whose text names the line and
// column, and the last test compares just the verdict with that of nlohmann::json.
JsonResult<std::string_view> skip_document(std::string_view text) {
    return read_json_document(text, [](JsonReader& r) { return r.capture_value(); });
}

// Success becomes "ok", so a malformed document that is wrongly accepted shows up as a plain text
// mismatch against the expected error.
std::string error_text(std::string_view text) {
    auto r = skip_document(text);
    return r ? std::string("ok") : r.error().text();
}

// Columns count bytes from 1 and start again after a line feed. Most errors point at the offending
// byte: in "[1,]" the bracket is column 4. At the end of the text the column is the number of
// bytes read on that line, so "[1," gives 3 and an empty text gives 0. For bad UTF-8 it is the
// first byte that cannot continue the sequence: C3 28 after the quote fails at column 3, but C0,
// which can never start one, fails at column 2.
TEST(JsonReader, MalformedDocumentsGiveTheReaderTextAndPosition) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},  // a byte-order mark is no white space
        {"\f[]", "expected value at line 1 column 1"},
        {"\xC2\xA0[]", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\\u12G4\"", "invalid escape at line 1 column 7"},
        {std::string("\"a\x01\""),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},      // a surrogate in UTF-8
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},          // an overlong form
        {"\"\xF0\x9F\x98(\"", "invalid unicode code point at line 1 column 5"},     // its last byte wrong
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},  // past U+10FFFF
        {"\"\xE4\xB8", "EOF while parsing a string at line 1 column 3"},            // cut off by the end
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"[1]\n x", "trailing characters at line 2 column 2"},
        {"{\"a\":[1,\n{\"b\":}]}", "expected value at line 2 column 6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(c.text), c.error) << c.text;
    }
}

TEST(JsonReader, WellFormedValuesOfAnyShapeAreSkipped) {
    // White space is allowed on both sides of the value, and the last text holds each of the
    // one-letter escapes, including the optional one for the slash.
    for (std::string_view text :
         {" {\"a\":[1,-2.5e-3,{\"b\":null}],\"c\":\"\\u00e9\",\"d\":true,\"e\":false}\t\r\n", "[]", "{}", "0",
          "-0", "1E+2", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\""}) {
        EXPECT_TRUE(skip_document(text)) << text;
    }
}

TEST(JsonReader, NestingIsLimited) {
    // The limit counts open brackets: 128 are accepted, and the 129th fails as soon as it is read,
    // hence column 129 and not an error at the end.
    const std::string deepest_allowed = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(skip_document(deepest_allowed));
    const std::string too_deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(error_text(too_deep), "recursion limit exceeded at line 1 column 129");
    // A long flat list is no nesting.
    std::string wide = "[";
    // Each "[]" opens and closes a second level. If closing did not give the level back, the count
    // would pass 128 after little more than a hundred items.
    for (int i = 0; i < 10000; ++i) {
        wide += i == 0 ? "[]" : ",[]";
    }
    wide += "]";
    EXPECT_TRUE(skip_document(wide));
}

TEST(JsonReader, StringsAreUnescapedAndKeptAsUtf8) {
    const struct {
        std::string_view json;
        std::string_view text;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u4E2D")", "\xC3\xA9\xE4\xB8\xAD"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"\"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\"", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
        {R"("\u0000")", std::string_view("\0", 1)},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.json);
        auto s = reader.read_string();
        ASSERT_TRUE(s) << c.json << ": " << s.error().text();
        EXPECT_EQ(*s, c.text) << c.json;
    }
}

TEST(JsonReader, NumbersKeepTheKindOfTheirLiteral) {
    using K = JsonNumber::Kind;
    const struct {
        std::string_view json;
        // The spelling decides between integer and floating, so 5.0 and 1e2 are floating although
        // their values are whole. The size then decides among the integers: 18446744073709551615
        // is the largest unsigned 64-bit value, and one more is a big_integer; below zero the
        // border is -9223372036854775808.
        K kind;
        // Near 2^64 a double cannot tell neighbours apart: 18446744073709551615 rounds to
        // 18446744073709551616.0. There the kind is what separates the rows. A number too small
        // for a double, 1e-400, reads as 0 and is no error, unlike 1e400 above.
        double value;
    } cases[] = {
        {"5", K::unsigned_integer, 5},
        {"18446744073709551615", K::unsigned_integer, 18446744073709551615.0},
        {"-5", K::signed_integer, -5},
        {"-9223372036854775808", K::signed_integer, -9223372036854775808.0},
        {"5.0", K::floating, 5},
        {"1e2", K::floating, 100},
        {"18446744073709551616", K::big_integer, 18446744073709551616.0},
        {"-9223372036854775809", K::big_integer, -9223372036854775809.0},
        {"18446744073709551616.0", K::floating, 18446744073709551616.0},
        {"1e-400", K::floating, 0},
        {"0.1", K::floating, 0.1},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.json);
        auto n = reader.read_number("a number");
        ASSERT_TRUE(n) << c.json;
        EXPECT_EQ(n->kind, c.kind) << c.json;
        // Compared exactly, without a tolerance, so 0.1 must give the very double that the
        // compiler makes of the same literal.
        EXPECT_EQ(n->as_double(), c.value) << c.json;
    }
}

TEST(JsonReader, IntegerRangesAndWrongTypesAreNamed) {
    // Returns the number or the error as text, so that both outcomes can be compared in the same
    // way. The second argument of read_unsigned is the largest value allowed, and the third is the
    // name used after "expected".
    auto read_u32 = [](std::string_view json) {
        JsonReader reader(json);
        auto v = reader.read_unsigned(4294967295u, "u32");
        return v ? std::to_string(*v) : v.error().text();
    };
    EXPECT_EQ(read_u32("4294967295"), "4294967295");
    // A minus sign alone is no error: -0 is accepted as 0, while -1 is out of range.
    EXPECT_EQ(read_u32("-0"), "0");
    EXPECT_EQ(read_u32("4294967296"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    // The column is that of the number's last byte, here 2, since the range can be judged only
    // once the whole number is read.
    EXPECT_EQ(read_u32("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 2");
    EXPECT_EQ(read_u32("18446744073709551616"),
              "invalid value: integer `18446744073709551616`, expected u32 at line 1 column 20");
    EXPECT_EQ(read_u32("1.0"), "invalid type: floating point `1.0`, expected u32 at line 1 column 3");
    // An error about a floating number prints the value, not its spelling: 2e0 appears as 2.0. A
    // big integer keeps all its digits, as in the case of 18446744073709551616 above.
    EXPECT_EQ(read_u32("2e0"), "invalid type: floating point `2.0`, expected u32 at line 1 column 3");

    // Takes the bare message, without the line and column that text() adds. The reader has
    // consumed nothing yet, so invalid_type has to find out the kind of the coming value itself.
    auto describe = [](std::string_view json) {
        JsonReader reader(json);
        return reader.invalid_type("a thing").message;
    };
    EXPECT_EQ(describe("null"), "invalid type: null, expected a thing");
    EXPECT_EQ(describe("true"), "invalid type: boolean `true`, expected a thing");
    // The string is unescaped and then escaped again for the message, so a quote or line feed in
    // it cannot break up the text.
    EXPECT_EQ(describe(R"("a\"b\n")"), R"(invalid type: string "a\"b\n", expected a thing)");
    EXPECT_EQ(describe("-5"), "invalid type: integer `-5`, expected a thing");
    EXPECT_EQ(describe("-18446744073709551616"),
              "invalid type: integer `-18446744073709551616`, expected a thing");
    EXPECT_EQ(describe("1.5e300"), "invalid type: floating point `1.5e300`, expected a thing");
    EXPECT_EQ(describe("[1]"), "invalid type: sequence, expected a thing");
    EXPECT_EQ(describe("{}"), "invalid type: map, expected a thing");
}

// Near-valid documents made by small random edits of valid ones: the reader must accept exactly what a strict
// standard parser accepts (number ranges aside, which it checks and the other does not).
TEST(JsonReader, AcceptsWhatAStrictParserAccepts) {
    const std::string seeds[] = {
        R"({"a":[1,-2.5e-3,{"b":null}],"c":"\u00e9\n","d":true,"e":false})",
        R"([0,1.0,-0,1E+2,"x\"y",[],{}])",
        "\"\xE4\xB8\xAD\\ud83d\\ude00\"",
        R"( { "k" : [ true , null ] } )",
    };
    // Brackets, number parts, the letters of true, false and null, and bytes that are wrong in
    // most places: a control character, the two halves of a UTF-8 pair, and 0xFF, which UTF-8
    // never uses.
    const std::string alphabet = "[]{}\",:0123456789-+.eE tnrulfas\\/\x01\xC3\xA9\xFF";
    // Matches an exponent of three or more digits, such as e400, whose number may not fit a
    // double.
    const std::regex huge_exponent("[eE][+-]?[0-9]{3}");
    // The fixed seed repeats the same documents in each run. Taking remainders instead of using a
    // standard distribution keeps them the same across standard libraries too.
    std::mt19937 random(1217);
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text = seeds[random() % std::size(seeds)];
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // The position may be one past the end. An insertion then appends, while the other two
            // edits are left out, as there is no byte to erase or replace.
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: text.insert(at, 1, c); break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                default:
                    if (at < text.size()) text[at] = c;
            }
        }
        if (std::regex_search(text, huge_exponent)) {
            continue;
        }
        const bool ours = skip_document(text).has_value();
        // Stops at the first disagreement and prints the document that caused it.
        ASSERT_EQ(ours, nlohmann::json::accept(text)) << text;
        accepted += ours ? 1 : 0;
    }
    EXPECT_GT(accepted, 1000);  // the edits leave enough documents valid to compare both ways
}

}  // namespace
}  // namespace qn
