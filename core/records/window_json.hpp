// The JSON form of a limit's window, tagged by "kind", and of a calendar period.
#pragma once

#include <string_view>

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/limit.hpp"

namespace qn {

// "day", "week" or "month".
[[nodiscard]] std::string_view period_name(Period period);

// A period by name: a string, or an object with the name as its single key and null or [] as its value.
// Errors are placed at the end of the value.
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Period& out);
void write_value(JsonWriter& writer, Period period);

// Reads a window tagged by "kind" ("rolling", "calendar", "one_time"). The whole value is taken in first:
// - an object, "kind" anywhere among its keys, the variant's fields among the others (unknown keys skipped);
// - an array, the kind first and then the variant's fields in declaration order (seconds; period, hour,
//   minute, tz); too few or too many elements are "invalid length";
// then the variant is read from what was kept. Errors of that second step are placed at the end of the window
// value, where reading stopped. `seconds` is an i64 literal, `hour` and `minute` u32 literals.
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Window& out);

// {"kind":…} followed by the variant's fields in declaration order.
void write_value(JsonWriter& writer, const Window& window);

}  // namespace qn
