#pragma once

#include <string_view>
#include <utility>

#include "core/json/json_reader.hpp"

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

}  // namespace qn
