// The grammar is checked by hand before from_chars; the shortest digits of to_chars are laid out again.
#include "core/text/float_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "core/text/ascii_case.hpp"

namespace qn {
namespace {

// Converts between doubles and decimal text without using the locale. Reading takes off the sign,
// handles the words, walks the grammar by hand and only then lets from_chars compute the value;
// the walk also records the number's size, which decides between infinity and zero when from_chars
// reports a range error. Writing takes the shortest scientific digits from to_chars and places the
// decimal point anew, choosing plain or exponent notation by where it falls.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> parse_float_text(std::string_view s, FloatWords words) {
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        // from_chars takes no leading plus, so the sign is removed here and applied at the end. A
        // second sign, as in "--5", fails for lack of digits.
        body.remove_prefix(1);
    }
    if (words == FloatWords::accepted) {
        if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        }
        // The sign of a nan is dropped.
        if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    }

    // Check the grammar and note where the first significant digit sits, for values out of range.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    std::int64_t magnitude = 0;  // decimal position of the first non-zero digit (1 for 1..9, 0 for 0.1..0.9)
    bool seen_nonzero = false;
    while (i < body.size() && is_digit(body[i])) {
        if (body[i] != '0' && !seen_nonzero) seen_nonzero = true;
        // Counts integer digits from the first non-zero one: "0012" gives 2.
        if (seen_nonzero) ++magnitude;
        ++int_digits;
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) {
            if (!seen_nonzero) {
                if (body[i] != '0') {
                    seen_nonzero = true;
                } else {
                    // Zeros between the point and the first non-zero digit lower it: "0.001" gives
                    // -2.
                    --magnitude;
                }
            }
            ++frac_digits;
            ++i;
        }
    }
    // Accepts "5." and ".5" but refuses "." and an empty text.
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            exponent_negative = body[i] == '-';
            ++i;
        }
        // Refuses "1e" and "1e+", where no exponent digits follow.
        if (i == body.size()) return std::nullopt;
        while (i < body.size() && is_digit(body[i])) {
            // Growth stops once the value reaches a thousand million, so it stays below 10^10 and
            // cannot overflow, however many digits follow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (i != body.size()) return std::nullopt;

    double value = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars does not say which way the range was left. "0.001e400" gives -2 + 400 = 398,
        // hence infinity; "123e-400" gives 3 - 400 = -397, hence zero.
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // Negating also keeps the sign of zero, so "-0" gives -0.0.
    return negative ? -value : value;
}

std::string shortest_float_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+03".
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    (void)ec;  // 64 bytes always suffice for a double
    std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // atoi needs a terminated string, hence the copy; it accepts the plus sign and leading zero of
    // "+03".
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    // The value is 0.DIGITS × 10^point: `point` is where the decimal point falls relative to the digits.
    const int point = exponent + 1;
    // The power of ten of the last digit; zero or more means a whole number.
    const int last_digit_exponent = point - length;

    // 900 is "9e+02": point 3, last digit exponent 2, so two zeros follow the 9, giving "900.0".
    // Zero gives "0.0".
    if (last_digit_exponent >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(last_digit_exponent), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // 1234.5 has digits 12345 and point 4, so the split gives "1234" and "5".
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        // 0.00015 has digits 15 and point -3, so three zeros go in between.
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        // Scientific form has one digit before the point, hence one less: 1e16 has point 17 and
        // prints "1e16".
        out += std::to_string(point - 1);
    }
    return out;
}

}  // namespace qn
