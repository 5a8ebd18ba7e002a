#pragma once

#include <cstdint>
#include <string>

namespace qn {

// A JSON number as its literal was written: an integer literal that fits 64 bits keeps its exact value
// (unsigned when non-negative, signed when negative); a literal with a fraction or an exponent, or an integer
// beyond 64 bits, is a float.
struct JsonNumber {
    enum class Kind { unsigned_integer, signed_integer, floating };

    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;

    [[nodiscard]] double as_double() const;
    // How error texts name the value found: "integer `5`", "integer `-5`", "floating point `3600.0`".
    [[nodiscard]] std::string describe() const;
};

}  // namespace qn
