// Amounts rounded to four decimals without exponent, and the words for the units.
#include "core/quota/quota_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace qn {

std::string format_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // The largest double has 309 integer digits; to_chars rounds the exact binary value, ties to even.
    std::array<char, 400> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 4);
    std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string unit_suffix(std::string_view unit) {
    if (unit == "requests") return " 次";
    if (unit == "percent") return "%";
    if (unit == "usd") return " 美元";
    // Appended rather than `" " + std::string(unit)`, on which GCC 12 at -O3 reports a false -Wrestrict.
    std::string suffix;
    suffix.reserve(unit.size() + 1);
    suffix.append(1, ' ').append(unit);
    return suffix;
}

}  // namespace qn
