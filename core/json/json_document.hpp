// Reading and writing one whole JSON document with a type's read_value and write_value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/json/json_reader.hpp"
#include "core/json/json_values.hpp"
#include "core/json/json_writer.hpp"

namespace qn {

// Reads one whole document with `read` (a callable taking the reader and giving a JsonResult): the value may
// be preceded by white space and followed only by white space ("trailing characters" otherwise).
template <class Read>
[[nodiscard]] auto read_json_document(std::string_view text, Read&& read) {
    JsonReader reader(text);
    auto value = std::forward<Read>(read)(reader);
    if (value) {
        if (auto s = reader.finish(); !s) {
            return decltype(value)(std::unexpected(s.error()));
        }
    }
    return value;
}

// Reads one whole document holding a T, with T's read_value.
template <class T>
[[nodiscard]] JsonResult<T> read_json_document(std::string_view text) {
    return read_json_document(text, [](JsonReader& reader) -> JsonResult<T> {
        T value{};
        if (auto s = read_value(reader, value); !s) {
            return std::unexpected(std::move(s.error()));
        }
        return value;
    });
}

// Appends `value` to `out` as one document, with T's write_value.
template <class T>
void write_json_document(std::string& out, const T& value,
                         JsonWriter::Layout layout = JsonWriter::Layout::compact) {
    JsonWriter writer(out, layout);
    write_value(writer, value);
}

}  // namespace qn
