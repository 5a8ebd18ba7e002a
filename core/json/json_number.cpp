// A number's value as a double, and how error texts name it.
#include "core/json/json_number.hpp"

#include "core/text/float_text.hpp"

namespace qn {

// An integer above 2^53 in size may round here: 9007199254740993 becomes 9007199254740992.
double JsonNumber::as_double() const {
    switch (kind) {
        case Kind::unsigned_integer: return static_cast<double>(unsigned_value);
        case Kind::signed_integer: return static_cast<double>(signed_value);
        case Kind::big_integer:
        case Kind::floating: break;
    }
    // Both of these kinds had float_value filled when they were scanned, so no digits are
    // converted here.
    return float_value;
}

std::string JsonNumber::describe() const {
    switch (kind) {
        case Kind::unsigned_integer: return "integer `" + std::to_string(unsigned_value) + "`";
        case Kind::signed_integer: return "integer `" + std::to_string(signed_value) + "`";
        // Quotes the stored digits, because float_value may have lost the last ones to rounding.
        case Kind::big_integer: return "integer `" + big_literal + "`";
        case Kind::floating: break;
    }
    return "floating point `" + shortest_float_text(float_value) + "`";
}

}  // namespace qn
