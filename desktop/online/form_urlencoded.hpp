// Reading and writing form-encoded text: callback queries and the OpenRouter authorization address.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn {

// Ordered (name, value) pairs of a query; names may repeat.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Reads application/x-www-form-urlencoded text: pieces split at "&" (empty ones skipped), each split at its
// first "=", "+" read as a space, percent-escapes decoded, the result read as UTF-8 with invalid sequences
// replaced by U+FFFD.
[[nodiscard]] QueryPairs parse_form_urlencoded(std::string_view text);

// Writes pairs as application/x-www-form-urlencoded text: alphanumerics and "*-._" as they are, space as
// "+", every other byte percent-encoded in upper-case hexadecimal.
[[nodiscard]] std::string write_form_urlencoded(const QueryPairs& pairs);

// The value of the first pair named `name`, or nothing.
[[nodiscard]] const std::string* first_value(const QueryPairs& pairs, std::string_view name);

}  // namespace qn
