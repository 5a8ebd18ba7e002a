// Reading a record in its object or array form and an enumeration by name; the record readers' error texts.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json_reader.hpp"

namespace qn {

// One field of a record, in declaration order. A field that is not required keeps the value it had before
// reading (the record's default) when the document leaves it out.
struct RecordField {
    std::string_view key;
    bool required = true;
};

// What a record reader needs to know about its record besides how to read each field.
struct RecordShape {
    std::string_view name;  // the expected text for a value of the wrong type, e.g. "struct Account"
    std::span<const RecordField> fields;
};

// Reads the value of field `index` into the record being built.
using RecordFieldReader = std::function<JsonStatus(JsonReader&, std::size_t index)>;

// Reads one record in either of its forms:
// - an object: keys matched exactly, in any order; unknown keys skipped with their values; a field key met a
//   second time is "duplicate field `k`"; at the closing brace the first required field not met, in
//   declaration order, is "missing field `k`";
// - an array of the field values in declaration order: when it ends before a required field, "invalid length
//   {i}, expected {name} with {n} elements"; one that ends before fields that are not required leaves their
//   defaults; an element beyond the last field is "trailing characters".
// Any other value is "invalid type: …, expected {name}".
[[nodiscard]] JsonStatus read_record(JsonReader& reader, const RecordShape& shape,
                                     const RecordFieldReader& read_field);

// Reads a variant's name as a string and gives its index among `names`; an unknown name is an error.
[[nodiscard]] JsonResult<std::size_t> read_variant_name(JsonReader& reader,
                                                        std::span<const std::string_view> names);

// Reads an enumeration whose variants carry no data, given by name: a string, or an object with the name as
// its single key and null as its value. Gives the variant's index.
[[nodiscard]] JsonResult<std::size_t> read_unit_variant(JsonReader& reader,
                                                        std::span<const std::string_view> names);

// The shared error texts of record readers.
[[nodiscard]] std::string missing_field_message(std::string_view key);
[[nodiscard]] std::string duplicate_field_message(std::string_view key);
[[nodiscard]] std::string invalid_length_message(std::size_t length, std::string_view expected);
// "{name} with {n} elements" ("element" for one).
[[nodiscard]] std::string with_elements_text(std::string_view name, std::size_t count);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
[[nodiscard]] std::string unknown_variant_message(std::string_view found,
                                                  std::span<const std::string_view> names);
// The index of `name` among `names`, or names.size().
[[nodiscard]] std::size_t variant_index(std::string_view name, std::span<const std::string_view> names);

}  // namespace qn
