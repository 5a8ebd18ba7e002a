// A limit unit's JSON form: its name, or the name as an object's single key.
#pragma once

#include <string_view>

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/limit.hpp"

namespace qn {

// "requests" or "tokens".
[[nodiscard]] std::string_view unit_name(Unit unit);

// A string "requests" or "tokens" (case matters), or an object with one of them as its single key and null as
// its value ({"tokens": null}). Another name is "unknown variant"; any other value is "expected value".
[[nodiscard]] JsonResult<Unit> read_unit(JsonReader& reader);

[[nodiscard]] JsonStatus read_value(JsonReader& reader, Unit& out);
void write_value(JsonWriter& writer, Unit unit);

}  // namespace qn
