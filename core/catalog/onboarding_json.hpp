#pragma once

#include <optional>
#include <vector>

#include "core/catalog/onboarding.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// Readers of a provider's terms, onboarding and OAuth records in their object or array form (the record rules
// of the catalog). `read_oauth_info` gives nothing for null.
[[nodiscard]] JsonResult<Term> read_term(JsonReader& reader);
[[nodiscard]] JsonResult<std::vector<Term>> read_term_list(JsonReader& reader);
[[nodiscard]] JsonResult<Onboarding> read_onboarding(JsonReader& reader);
[[nodiscard]] JsonResult<std::optional<OAuthInfo>> read_oauth_info(JsonReader& reader);

[[nodiscard]] JsonStatus read_value(JsonReader& reader, Term& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Onboarding& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, OAuthInfo& out);

// Every key in declaration order; absent optional values as null, empty lists as [].
void write_term(JsonWriter& writer, const Term& term);
void write_onboarding(JsonWriter& writer, const Onboarding& onboarding);
void write_oauth_info(JsonWriter& writer, const OAuthInfo& oauth);

void write_value(JsonWriter& writer, const Term& term);
void write_value(JsonWriter& writer, const Onboarding& onboarding);
void write_value(JsonWriter& writer, const OAuthInfo& oauth);

}  // namespace qn
