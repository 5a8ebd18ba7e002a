// Reading and writing the provider catalog document, and finding one of its providers by id.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/catalog/catalog.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// Reads a whole catalog document; only white space may follow it. The error is the reader's text with its
// position: "{message} at line {line} column {column}".
[[nodiscard]] std::expected<Catalog, std::string> parse_catalog(std::string_view text);

// The first provider whose id equals `id` byte for byte, or nothing. Valid as long as the catalog.
[[nodiscard]] const Provider* find_provider(const Catalog& catalog, std::string_view id);

// The compact JSON of the catalog: every key of every record in declaration order.
[[nodiscard]] std::string write_catalog(const Catalog& catalog);

// A catalog or one provider in its object or array form (the record rules of the catalog).
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Catalog& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, Provider& out);

// Every key in declaration order; absent optional values as null, empty lists as [].
void write_value(JsonWriter& writer, const Catalog& catalog);
void write_value(JsonWriter& writer, const Provider& provider);

}  // namespace qn
