// ASCII-only letter case for names and header fields, the same in every locale.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Letter case of ASCII letters only: every other byte, UTF-8 included, stays as it is, whatever the locale.
[[nodiscard]] constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] std::string ascii_lowercase(std::string_view s);

// Whether the two texts are equal once their ASCII letters are lowered.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace qn
