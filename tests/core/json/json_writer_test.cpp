// Tests of the JSON writer: compact and pretty layouts, which characters it escapes, the forms of numbers.
#include "core/json/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qn {
namespace {

// {"a":[1,{"b":[]},{}],"c":"x","d":null,"e":[true]} in either layout.
std::string sample(JsonWriter::Layout layout) {
    // The calls give just the structure; commas, line breaks and indentation come from the writer.
    // Each begin needs its matching end, and inside an object each value needs a key call before
    // it.
    std::string out;
    JsonWriter w(out, layout);
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.integer(1);
    // This object holds an empty array and the next is empty itself, to show that the pretty
    // layout keeps [] and {} on one line instead of breaking between the brackets.
    w.begin_object();
    w.key("b");
    w.begin_array();
    w.end_array();
    w.end_object();
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("c");
    w.string("x");
    w.key("d");
    w.null();
    w.key("e");
    w.begin_array();
    w.boolean(true);
    w.end_array();
    w.end_object();
    return out;
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
    EXPECT_EQ(sample(JsonWriter::Layout::compact), R"({"a":[1,{"b":[]},{}],"c":"x","d":null,"e":[true]})");
    EXPECT_EQ(sample(JsonWriter::Layout::pretty),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"b\": []\n"
              "    },\n"
              "    {}\n"
              "  ],\n"
              "  \"c\": \"x\",\n"
              "  \"d\": null,\n"
              "  \"e\": [\n"
              "    true\n"
              "  ]\n"
              "}");
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    std::string out;
    JsonWriter w(out);
    // The zero byte is added as a string of length 1, because a literal converted to std::string
    // would end at it.
    w.string(std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f") + std::string(1, '\0') +
             "\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(out, "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\\u0000\xE4\xB8\xAD\xF0\x9F\x98\x80\"");
}

TEST(JsonWriter, NumbersInTheirWrittenForms) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    // A whole double keeps ".0", so that it reads back as a floating number and not as an integer.
    w.f64(1000000);
    w.f64(0.9);
    // JSON has no form for NaN or infinity, so both are written as null.
    w.f64(std::numeric_limits<double>::quiet_NaN());
    w.f64(std::numeric_limits<double>::infinity());
    // The smallest value has no positive counterpart in 64 bits, so a writer that negated it first
    // would overflow.
    w.integer(std::numeric_limits<std::int64_t>::min());
    w.unsigned_integer(4294967295u);
    w.end_array();
    EXPECT_EQ(out, "[1000000.0,0.9,null,null,-9223372036854775808,4294967295]");
}

}  // namespace
}  // namespace qn
