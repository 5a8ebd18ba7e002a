#pragma once

#include <string>

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/limit.hpp"

namespace qn {

// A limit as an object (keys in any order) or as the array of its five values; every field is required.
[[nodiscard]] JsonResult<Limit> read_limit(JsonReader& reader);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Limit& out);

// {"unit":…,"cap":…,"amount":…,"window":…,"label":…}
void write_limit(JsonWriter& writer, const Limit& limit);
void write_value(JsonWriter& writer, const Limit& limit);
// The limit alone in the pretty layout of the accounts file, appended to `out`.
void write_limit_pretty(std::string& out, const Limit& limit);

}  // namespace qn
