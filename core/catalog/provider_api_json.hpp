// The JSON form of a provider's API addresses, its published free quotas and its signup requirements.
#pragma once

#include "core/catalog/provider_api.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// A provider's Api, Quota and Signup in their object or array form (the record rules of the catalog).
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Api& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Quota& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Signup& out);

// Every key in declaration order; absent optional values as null, empty lists as [].
void write_value(JsonWriter& writer, const Api& api);
void write_value(JsonWriter& writer, const Quota& quota);
void write_value(JsonWriter& writer, const Signup& signup);

}  // namespace qn
