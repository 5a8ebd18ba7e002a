// Tests of the JSON of limits, their windows and units: the accepted object and array forms, the rejected
// ones with their error texts and positions, and the written forms.
#include "core/records/limit_json.hpp"

#include <gtest/gtest.h>

#include "core/json/json_document.hpp"
#include "core/records/unit_json.hpp"
#include "core/records/window_json.hpp"

namespace qn {
namespace {

// Reads JSON text into windows, units and limits and compares the result, or the whole error text
// with its line and column, against expected ones; then writes such values and compares the exact
// output. Windows and limits are read by naming the type to read_json_document, while units are
// read by handing it read_unit as a callback. A result's value is used only once the read is known
// to have succeeded, and its error only once it has failed. The tests share no state, so they can
// run in any order.
JsonResult<Window> window(std::string_view text) {
    return read_json_document<Window>(text);
}

// Passes hour and minute on without a range check, so that the tables can expect values such as
// hour 24 or 4294967295, which the reader accepts as well.
Window calendar(Period period, std::uint32_t hour, std::uint32_t minute, std::string tz) {
    return Window{Window::Calendar{period, hour, minute, std::move(tz)}};
}

// Objects may give their keys in any order, even with the kind last, while arrays put the kind
// first and the fields after it in fixed order. Keys that the kind does not use are skipped: "tz"
// on a rolling window, "seconds" on a one_time one. Reading checks types and integer widths, not
// meaning, so negative seconds, hour 24 and an empty tz pass.
TEST(WindowJson, AcceptedForms) {
    const struct {
        std::string_view text;
        Window expected;
    } cases[] = {
        {R"({"seconds": 3600, "kind": "rolling"})", Window{Window::Rolling{3600}}},
        {R"(["rolling", -60])", Window{Window::Rolling{-60}}},
        {R"({"kind":"rolling","seconds":-9223372036854775808,"tz":"x"})", Window{Window::Rolling{INT64_MIN}}},
        {R"(["calendar", "day", 4, 0, "Asia/Shanghai"])", calendar(Period::day, 4, 0, "Asia/Shanghai")},
        {R"({"tz":"UTC","minute":30,"hour":24,"period":"month","kind":"calendar"})",
         calendar(Period::month, 24, 30, "UTC")},
        {R"({"kind":"calendar","period":{"week":null},"hour":1,"minute":0,"tz":"UTC"})",
         calendar(Period::week, 1, 0, "UTC")},
        {R"({"kind":"calendar","period":{"week":[]},"hour":1,"minute":0,"tz":"UTC"})",
         calendar(Period::week, 1, 0, "UTC")},
        {R"({"kind":"calendar","period":"day","hour":4294967295,"minute":0,"tz":""})",
         calendar(Period::day, 4294967295u, 0, "")},
        {R"({"kind": "one_time", "seconds": 5})", Window{Window::OneTime{}}},
        {R"(["one_time"])", Window{Window::OneTime{}}},
    };
    for (const auto& c : cases) {
        auto w = window(c.text);
        // The text after << is evaluated only when the assertion fails, so error() is not called
        // on a successful read. A failure leaves the whole test, which keeps the next line from
        // dereferencing a result without a value.
        ASSERT_TRUE(w) << c.text << ": " << w.error().text();
        EXPECT_EQ(*w, c.expected) << c.text;
    }
}

// Errors in the kind are placed at the offending token: in {"kind":"hourly"} the value fills
// columns 9 to 16, hence column 16. A wrong field waits for the closing bracket: 3600.0 ends at
// column 34, but the error says 35. Broken JSON is still reported where it occurs, even under a
// skipped key, as the last row shows. In arrays the reported length leaves out the kind, so
// ["rolling"] has length 0.
TEST(WindowJson, RejectedFormsWithTheirErrors) {
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {R"({"kind":"hourly"})",
         "unknown variant `hourly`, expected one of `rolling`, `calendar`, `one_time` at line 1 column 16"},
        {R"("rolling")",
         "invalid type: string \"rolling\", expected internally tagged enum Window at line 1 column 9"},
        {"null", "invalid type: null, expected internally tagged enum Window at line 1 column 4"},
        {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
        {"{}", "missing field `kind` at line 1 column 2"},
        {"[]", "missing field `kind` at line 1 column 2"},
        {R"({"kind":"rolling","kind":"rolling","seconds":1})", "duplicate field `kind` at line 1 column 24"},
        // Errors of the variant's fields are placed at the end of the window.
        {R"({"kind":"rolling","seconds":3600.0})",
         "invalid type: floating point `3600.0`, expected i64 at line 1 column 35"},
        {R"({"kind":"rolling","seconds":1e3})",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 32"},
        {R"({"kind":"rolling","seconds":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 48"},
        // integers beyond 64 bits are still integers out of range, whatever their sign
        {R"({"kind":"rolling","seconds":18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected i64 at line 1 column 49"},
        {R"({"kind":"rolling","seconds":-9223372036854775809})",
         "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 49"},
        {R"({"kind":"calendar","period":"day","hour":18446744073709551616,"minute":0,"tz":"UTC"})",
         "invalid value: integer `18446744073709551616`, expected u32 at line 1 column 84"},
        {R"({"kind":"calendar","period":"day","hour":1,"minute":-18446744073709551616,"tz":"UTC"})",
         "invalid value: integer `-18446744073709551616`, expected u32 at line 1 column 85"},
        {R"({"kind":"rolling","seconds":1,"seconds":2})", "duplicate field `seconds` at line 1 column 42"},
        {R"({"kind":"rolling"})", "missing field `seconds` at line 1 column 18"},
        {R"({"kind":"calendar","period":"day"})", "missing field `hour` at line 1 column 34"},
        {R"({"kind":"calendar","period":"day","hour":-1,"minute":0,"tz":"UTC"})",
         "invalid value: integer `-1`, expected u32 at line 1 column 66"},
        {R"({"kind":"calendar","period":"day","hour":4294967296,"minute":0,"tz":"UTC"})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 74"},
        {R"({"kind":"calendar","period":"day","hour":1,"minute":0,"tz":null})",
         "invalid type: null, expected a string at line 1 column 64"},
        {R"({"kind":"calendar","period":{},"hour":1,"minute":0,"tz":"UTC"})",
         "invalid value: map, expected map with a single key at line 1 column 62"},
        {R"({"kind":"calendar","period":{"day":null,"week":null},"hour":1,"minute":0,"tz":"UTC"})",
         "invalid value: map, expected map with a single key at line 1 column 84"},
        {R"({"kind":"calendar","period":{"week":1},"hour":1,"minute":0,"tz":"UTC"})",
         "invalid type: integer `1`, expected unit at line 1 column 70"},
        {R"({"kind":"calendar","period":{"week":[0]},"hour":1,"minute":0,"tz":"UTC"})",
         "invalid type: sequence, expected unit at line 1 column 72"},
        {R"({"kind":"calendar","period":5,"hour":1,"minute":0,"tz":"UTC"})",
         "invalid type: integer `5`, expected string or map at line 1 column 61"},
        {R"({"kind":"calendar","period":"Day","hour":1,"minute":0,"tz":"UTC"})",
         "unknown variant `Day`, expected one of `day`, `week`, `month` at line 1 column 65"},
        {R"(["rolling"])",
         "invalid length 0, expected struct variant Window::Rolling with 1 element at line 1 column 11"},
        {R"(["calendar","day"])",
         "invalid length 1, expected struct variant Window::Calendar with 4 elements at line 1 column 18"},
        {R"(["rolling", 1, 2])", "invalid length 2, expected 1 element in sequence at line 1 column 17"},
        {R"(["calendar","day",1,2,"UTC",null])",
         "invalid length 5, expected 4 elements in sequence at line 1 column 33"},
        {R"(["one_time", 5])", "invalid length 1, expected 0 elements in sequence at line 1 column 15"},
        {R"({"kind":"one_time","x":[1,})", "expected value at line 1 column 27"},
    };
    for (const auto& c : cases) {
        auto w = window(c.text);
        ASSERT_FALSE(w) << c.text;
        // Compares the full text, so a change in wording or in a column fails here just as a wrong
        // kind of error does.
        EXPECT_EQ(w.error().text(), c.error) << c.text;
    }
}

// A unit is either a plain string or an object with that name as its single key and null as the
// value.
TEST(UnitJson, NamesAndTheSingleKeyForm) {
    auto unit = [](std::string_view text) {
        auto u = read_json_document(text, [](JsonReader& r) { return read_unit(r); });
        // Folds both outcomes into one string, so each expectation below can name either a unit or
        // an error text.
        return u ? std::string(unit_name(*u)) : u.error().text();
    };
    EXPECT_EQ(unit(R"("requests")"), "requests");
    EXPECT_EQ(unit(R"({"tokens": null})"), "tokens");
    // Names are matched case-sensitively. The column is that of the closing quote, the eighth
    // character.
    EXPECT_EQ(unit(R"("Tokens")"),
              "unknown variant `Tokens`, expected `requests` or `tokens` at line 1 column 8");
    // The unknown name is reported at the end of the key, columns 2 to 8, and not at the null
    // after it.
    EXPECT_EQ(unit(R"({"hours":null})"),
              "unknown variant `hours`, expected `requests` or `tokens` at line 1 column 8");
    // A bare null or number gets a plain syntax error here, whereas a window's period of 5 is
    // reported as an invalid type.
    EXPECT_EQ(unit("null"), "expected value at line 1 column 1");
    EXPECT_EQ(unit("5"), "expected value at line 1 column 1");
    EXPECT_EQ(unit("{}"), "expected value at line 1 column 2");
    EXPECT_EQ(unit(R"({"tokens": 1})"), "invalid type: integer `1`, expected unit at line 1 column 12");
    EXPECT_EQ(unit(R"({"tokens": null, "x": 1})"), "expected value at line 1 column 20");
}

// The three accepted texts must give the same limit, whether the window and unit inside use their
// short or their object form.
TEST(LimitJson, ObjectInAnyKeyOrderOrArrayAndItsErrors) {
    auto limit = [](std::string_view text) { return read_json_document<Limit>(text); };
    // The initializer follows the field order of the array form: unit, cap, amount, window, label.
    // Cap comes before amount, and swapping the two would still compile.
    const Limit expected{Unit::requests, 900, 1000, Window{Window::OneTime{}}, "x"};
    // The second text has cap as 900.0 and amount as 1e3, which are fine for these floating-point
    // fields, although a rolling window's seconds refuse 1e3.
    for (std::string_view text :
         {R"({"unit":"requests","cap":900,"amount":1000,"window":{"kind":"one_time"},"label":"x"})",
          R"({"label":"x","window":["one_time"],"amount":1e3,"cap":900.0,"unit":{"requests":null}})",
          R"(["requests",900,1000,{"kind":"one_time"},"x"])"}) {
        auto l = limit(text);
        ASSERT_TRUE(l) << text << ": " << l.error().text();
        EXPECT_EQ(*l, expected);
    }
    // A limit's own fields are reported at their token, unlike those of a window: the null of
    // {"cap":null} ends at column 11, before the brace at 12. That error also comes before any
    // complaint about the missing unit. A sixth array element is a syntax error at the element
    // itself, where a window array would report its length.
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {R"({"unit":"requests","cap":900,"amount":1000,"window":{"kind":"one_time"}})",
         "missing field `label` at line 1 column 72"},
        {R"(["requests",900,1000,{"kind":"one_time"}])",
         "invalid length 4, expected struct Limit with 5 elements at line 1 column 41"},
        {R"(["requests",1,2,["one_time"],"x",6])", "trailing characters at line 1 column 34"},
        {"5", "invalid type: integer `5`, expected struct Limit at line 1 column 1"},
        {R"({"cap":null})", "invalid type: null, expected f64 at line 1 column 11"},
    };
    for (const auto& c : cases) {
        auto l = limit(c.text);
        ASSERT_FALSE(l) << c.text;
        EXPECT_EQ(l.error().text(), c.error) << c.text;
    }
}

TEST(LimitJson, WrittenForms) {
    const Limit daily{Unit::requests, 900, 1000, calendar(Period::day, 0, 0, "UTC"), "x"};
    std::string compact;
    // The writer puts its output into this string, so the string is declared first and outlives
    // it. Without a layout argument the output is compact.
    JsonWriter writer(compact);
    write_value(writer, daily);
    // Whole floating-point numbers keep a point, 900.0, while the integer hour stays 0. The keys
    // come in the order of the array form.
    EXPECT_EQ(
        compact,
        R"({"unit":"requests","cap":900.0,"amount":1000.0,"window":{"kind":"calendar","period":"day","hour":0,"minute":0,"tz":"UTC"},"label":"x"})");

    std::string pretty;
    // Covers the pretty layout, with two spaces per level and no newline at the end, together with
    // an exponent in the amount and negative seconds.
    write_json_document(pretty, Limit{Unit::tokens, 0.5, 1e16, Window{Window::Rolling{-60}}, "t"},
                        JsonWriter::Layout::pretty);
    EXPECT_EQ(pretty,
              "{\n  \"unit\": \"tokens\",\n  \"cap\": 0.5,\n  \"amount\": 1e16,\n  \"window\": {\n"
              "    \"kind\": \"rolling\",\n    \"seconds\": -60\n  },\n  \"label\": \"t\"\n}");

    std::string one_time;
    // A one_time window has no fields, so only its kind is written.
    write_json_document(one_time, Window{Window::OneTime{}}, JsonWriter::Layout::pretty);
    EXPECT_EQ(one_time, "{\n  \"kind\": \"one_time\"\n}");
    std::string weekly;
    // The period is written as a plain string, though reading also accepts it as a single-key
    // object.
    write_json_document(weekly, calendar(Period::week, 4, 30, "Asia/Shanghai"), JsonWriter::Layout::pretty);
    EXPECT_EQ(weekly,
              "{\n  \"kind\": \"calendar\",\n  \"period\": \"week\",\n  \"hour\": 4,\n  \"minute\": 30,\n"
              "  \"tz\": \"Asia/Shanghai\"\n}");
}

}  // namespace
}  // namespace qn
