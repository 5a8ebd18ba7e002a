// A local limit's JSON form, as the accounts file keeps it.
#pragma once

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/limit.hpp"

namespace qn {

// A limit as an object (keys in any order) or as the array of its five values; every field is required.
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Limit& out);

// {"unit":…,"cap":…,"amount":…,"window":…,"label":…}
void write_value(JsonWriter& writer, const Limit& limit);

}  // namespace qn
