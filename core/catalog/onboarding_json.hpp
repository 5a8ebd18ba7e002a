// The JSON form of a provider's onboarding: how a key is obtained and watched, OAuth, notable terms.
#pragma once

#include "core/catalog/onboarding.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// A provider's terms, onboarding and OAuth records in their object or array form (the record rules of the
// catalog).
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Term& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, OAuthInfo& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Onboarding& out);

// Every key in declaration order; absent optional values as null, empty lists as [].
void write_value(JsonWriter& writer, const Term& term);
void write_value(JsonWriter& writer, const OAuthInfo& oauth);
void write_value(JsonWriter& writer, const Onboarding& onboarding);

}  // namespace qn
