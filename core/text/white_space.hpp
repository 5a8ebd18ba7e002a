#pragma once

#include <string_view>

namespace qn {

// Whether the code point has the Unicode White_Space property: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
[[nodiscard]] bool is_unicode_white_space(char32_t cp);

// The UTF-8 text without the White_Space characters at either end. Bytes that are not well-formed UTF-8 are
// kept as they are.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace qn
