// Case-blind lookups over the field list, and the byte checks of header names and values.
#include "core/http/header_map.hpp"

#include <algorithm>
#include <cstring>

#include "core/text/ascii_case.hpp"

namespace qn {

// Header fields sit in one flat list that is searched from front to back, so a name may occur
// several times and the first match answers a lookup. Setting, removing and finding share one
// case-blind comparison and so agree on which fields match. The byte checks stand apart: the list
// itself stores names and values unchecked.
bool header_name_equals(std::string_view a, std::string_view b) {
    return equals_ignoring_ascii_case(a, b);
}

bool is_visible_ascii_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // CR, LF and NUL fail the lower bound and a UTF-8 byte such as 0xC3 (195) the upper one;
        // an empty value passes.
        return byte == '\t' || (byte >= 32 && byte <= 126);
    });
}

bool is_header_name_token(std::string_view name) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    // all_of is true for an empty range, so the empty name needs its own test.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               extra.find(c) != std::string_view::npos;
    });
}

void HeaderMap::set(std::string_view name, std::string value) {
    // `name` must not view a field of this map, as its text is copied only after the removal.
    remove(name);
    fields_.emplace_back(std::string(name), std::move(value));
}

void HeaderMap::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return header_name_equals(field.first, name); });
}

std::optional<std::string_view> HeaderMap::find(std::string_view name) const {
    for (const auto& [field_name, value] : fields_) {
        // The view points into the stored field, so a later change to the map can leave it
        // dangling.
        if (header_name_equals(field_name, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace qn
