// Reading and writing the plain field types of records (texts, numbers, times, optionals, lists) by C++ type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_reader.hpp"
#include "core/json/json_writer.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// Field values of records, read and written by their C++ type, so that record readers and writers name only
// their fields. Record types add their own read_value/write_value overloads beside their definition.
//
// Reading:
// - std::string: a JSON string ("a string");
// - bool: true or false ("a boolean");
// - double: any number, an integer converted to the nearest double ("f64");
// - std::int64_t: an integer literal in the signed 64-bit range ("i64");
// - std::uint32_t: an integer literal from 0 to 4294967295 ("u32");
// - UtcTime: a string holding an RFC 3339 date-time ("an RFC 3339 formatted date and time string"; a text
//   that does not parse gives the date parser's message);
// - std::optional<T>: null for absent, else a T;
// - std::vector<T>: an array of T ("a sequence"); null is not an empty list.
[[nodiscard]] JsonStatus read_value(JsonReader& reader, std::string& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, bool& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, double& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, std::int64_t& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, std::uint32_t& out);
[[nodiscard]] JsonStatus read_value(JsonReader& reader, UtcTime& out);

template <class T>
[[nodiscard]] JsonStatus read_value(JsonReader& reader, std::optional<T>& out) {
    auto is_null = reader.take_null();
    if (!is_null) {
        return std::unexpected(is_null.error());
    }
    if (*is_null) {
        out.reset();
        return {};
    }
    T value{};
    if (auto s = read_value(reader, value); !s) {
        return s;
    }
    out = std::move(value);
    return {};
}

template <class T>
[[nodiscard]] JsonStatus read_value(JsonReader& reader, std::vector<T>& out) {
    if (auto s = reader.begin_array("a sequence"); !s) {
        return s;
    }
    out.clear();
    for (;;) {
        auto more = reader.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            return {};
        }
        T value{};
        if (auto s = read_value(reader, value); !s) {
            return s;
        }
        out.push_back(std::move(value));
    }
}

// Writing: texts as strings, doubles in the shortest round-trip form (null when not finite), integers in
// decimal, UtcTime as RFC 3339 in UTC, an absent optional as null, a list as an array.
void write_value(JsonWriter& writer, std::string_view value);
void write_value(JsonWriter& writer, const std::string& value);
void write_value(JsonWriter& writer, const char* value);  // keeps literals from turning into booleans
void write_value(JsonWriter& writer, bool value);
void write_value(JsonWriter& writer, double value);
void write_value(JsonWriter& writer, std::int64_t value);
void write_value(JsonWriter& writer, std::uint32_t value);
void write_value(JsonWriter& writer, const UtcTime& value);

template <class T>
void write_value(JsonWriter& writer, const std::optional<T>& value) {
    if (value) {
        write_value(writer, *value);
    } else {
        writer.null();
    }
}

template <class T>
void write_value(JsonWriter& writer, const std::vector<T>& values) {
    writer.begin_array();
    for (const T& v : values) {
        write_value(writer, v);
    }
    writer.end_array();
}

// One member of an object: its key, then its value.
template <class T>
void write_field(JsonWriter& writer, std::string_view key, const T& value) {
    writer.key(key);
    write_value(writer, value);
}

}  // namespace qn
