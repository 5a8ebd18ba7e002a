// Trimming white space off both ends of text: HTTP's blanks, or Unicode's whole set in UTF-8 text.
#pragma once

#include <string_view>

namespace qn {

// Whether the UTF-8 text starting at `s` begins with a Unicode White_Space character; gives its byte length
// or 0.
[[nodiscard]] std::size_t leading_unicode_space_length(std::string_view s);

// `s` without the Unicode White_Space characters (U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends. Bytes that are no valid UTF-8 are
// kept.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view s);

// HTTP's optional white space around a field value: blanks and tabs only, not the wider Unicode set.
[[nodiscard]] std::string_view trim_blanks(std::string_view s);

}  // namespace qn
