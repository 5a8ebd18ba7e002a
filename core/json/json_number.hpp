// A JSON number as the record reader keeps it: exact integers, big integers by their digits, floats.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

// A JSON number as its literal was written: an integer literal that fits 64 bits keeps its exact value
// (unsigned when non-negative, signed when negative); one beyond 64 bits keeps its digits, so that it is
// still named as the integer it is, with the nearest float as its value; a literal with a fraction or an
// exponent is a float.
struct JsonNumber {
    enum class Kind { unsigned_integer, signed_integer, big_integer, floating };

    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;   // of big integers and floats
    std::string big_literal;  // the digits of a big integer, with its sign

    [[nodiscard]] double as_double() const;
    // How error texts name the value found: "integer `5`", "integer `-5`",
    // "integer `18446744073709551616`", "floating point `3600.0`".
    [[nodiscard]] std::string describe() const;
};

}  // namespace qn
