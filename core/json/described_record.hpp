// A record's JSON fields declared once, and reading and writing the record from that one description.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/json/json_reader.hpp"
#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// A record type's fields declared once, in declaration order: each one's JSON key, whether a document must
// give it, and the member that holds it. The same description reads the record (both forms of read_record)
// and writes it, so adding a field is one line:
//
//   constexpr RecordDescription term_record{
//       "struct Term",
//       field("point", &Term::point),
//       field_or_default("url", &Term::url),
//   };
//
// Every member type needs read_value and write_value overloads (core/json/json_values.hpp has the plain ones;
// a record type declares its own beside its reader).

template <class T, class V>
struct RecordMember {
    std::string_view key;
    V T::* member;
    bool required;
};

// A field the document must give.
template <class T, class V>
constexpr RecordMember<T, V> field(std::string_view key, V T::* member) {
    return {key, member, true};
}

// A field that keeps the value of a new T when the document leaves it out.
template <class T, class V>
constexpr RecordMember<T, V> field_or_default(std::string_view key, V T::* member) {
    return {key, member, false};
}

template <class T, class... Vs>
struct RecordDescription {
    constexpr RecordDescription(std::string_view record_name, RecordMember<T, Vs>... record_members)
        : name(record_name),
          members{record_members...},
          fields{{{record_members.key, record_members.required}...}} {}

    [[nodiscard]] constexpr RecordShape shape() const { return {name, fields}; }

    std::string_view name;  // the expected text for a value of the wrong type, e.g. "struct Account"
    std::tuple<RecordMember<T, Vs>...> members;
    std::array<RecordField, sizeof...(Vs)> fields;  // the keys and presence rules alone, for read_record
};

// Reads the value of field `index` (in declaration order) into its member of `record`.
template <class T, class... Vs>
[[nodiscard]] JsonStatus read_member(JsonReader& reader, const RecordDescription<T, Vs...>& description,
                                     std::size_t index, T& record) {
    JsonStatus status;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... m) {
            ((i++ == index ? void(status = read_value(reader, record.*m.member)) : void()), ...);
        },
        description.members);
    return status;
}

// Reads a whole record by the rules of read_record (json_record.hpp) into a new T, which replaces `out` only
// when reading succeeds.
template <class T, class... Vs>
[[nodiscard]] JsonStatus read_record(JsonReader& reader, const RecordDescription<T, Vs...>& description,
                                     T& out) {
    T record{};
    auto status = read_record(reader, description.shape(), [&](JsonReader& r, std::size_t index) {
        return read_member(r, description, index, record);
    });
    if (!status) {
        return status;
    }
    out = std::move(record);
    return {};
}

// Writes every field as a member of the object being written, in declaration order.
template <class T, class... Vs>
void write_members(JsonWriter& writer, const RecordDescription<T, Vs...>& description, const T& record) {
    std::apply([&](const auto&... m) { (write_field(writer, m.key, record.*m.member), ...); },
               description.members);
}

// The record as an object: every key in declaration order, absent optional values as null, empty lists as [].
template <class T, class... Vs>
void write_record(JsonWriter& writer, const RecordDescription<T, Vs...>& description, const T& record) {
    writer.begin_object();
    write_members(writer, description, record);
    writer.end_object();
}

}  // namespace qn
