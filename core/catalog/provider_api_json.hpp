#pragma once

#include <optional>
#include <vector>

#include "core/catalog/provider_api.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// Readers of a provider's Api, Quota and Signup in their object or array form (the record rules of the
// catalog). `read_api` gives nothing for null.
[[nodiscard]] JsonResult<std::optional<Api>> read_api(JsonReader& reader);
[[nodiscard]] JsonResult<Quota> read_quota(JsonReader& reader);
[[nodiscard]] JsonResult<std::vector<Quota>> read_quota_list(JsonReader& reader);
[[nodiscard]] JsonResult<Signup> read_signup(JsonReader& reader);

[[nodiscard]] JsonStatus read_value(JsonReader& reader, Api& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Quota& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Signup& out);

// Every key in declaration order; absent optional values as null, empty lists as [].
void write_api(JsonWriter& writer, const Api& api);
void write_quota(JsonWriter& writer, const Quota& quota);
void write_signup(JsonWriter& writer, const Signup& signup);

void write_value(JsonWriter& writer, const Api& api);
void write_value(JsonWriter& writer, const Quota& quota);
void write_value(JsonWriter& writer, const Signup& signup);

}  // namespace qn
