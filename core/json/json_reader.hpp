// The strict JSON pull reader that every record reader stands on: errors with positions, exact integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.hpp"
#include "core/json/json_number.hpp"

namespace qn {

// A strict pull reader over one JSON text, the ground of every record reader. It reports where it stopped
// (line and column), tells integer literals from floats, skips values of any shape, and limits nesting.
// Only space, tab, line feed and carriage return count as white space; strings must be valid UTF-8.
//
// Values are read with the read_* calls; objects with begin_object() and next_key() until it gives no key,
// arrays with begin_array() and next_element() until it gives false. Every error comes back as a value; after
// an error the reader is not used again.
class JsonReader {
public:
    static constexpr std::size_t default_max_depth = 128;

    enum class Kind { null, boolean, number, string, array, object, end, invalid };

    explicit JsonReader(std::string_view text, std::size_t max_depth = default_max_depth);

    // The kind of the next value after white space; nothing is consumed.
    [[nodiscard]] Kind peek_kind();

    // An error at the last byte read.
    [[nodiscard]] JsonError error(std::string message) const;
    // An error at the next byte after white space (the byte that could not be taken).
    [[nodiscard]] JsonError error_at_next(std::string message);
    // An error placed at the key most recently returned by next_key().
    [[nodiscard]] JsonError error_at_key(std::string message) const;
    // "invalid type: {found}, expected {expected}" for the next value, which is consumed when it is a scalar
    // so that the text can name it; a malformed value gives its syntax error instead.
    [[nodiscard]] JsonError invalid_type(std::string_view expected);

    [[nodiscard]] JsonResult<std::string> read_string(std::string_view expected = "a string");
    [[nodiscard]] JsonResult<bool> read_bool(std::string_view expected = "a boolean");
    // Any number literal, kept with its kind.
    [[nodiscard]] JsonResult<JsonNumber> read_number(std::string_view expected);
    // Any number, as the nearest double.
    [[nodiscard]] JsonResult<double> read_f64(std::string_view expected = "f64");
    // Integer literals only (no fraction, no exponent) within the range; other numbers are "invalid type",
    // integers out of range, those beyond 64 bits included, "invalid value".
    [[nodiscard]] JsonResult<std::int64_t> read_signed(std::int64_t min, std::int64_t max,
                                                       std::string_view expected);
    [[nodiscard]] JsonResult<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
    // The literal null; anything else is "invalid type" against `expected`.
    [[nodiscard]] JsonStatus read_null(std::string_view expected);
    // Consumes a null when one comes next: true if it did.
    [[nodiscard]] JsonResult<bool> take_null();

    // '{' (anything else is "invalid type" against `expected`), then next_key() for each member.
    [[nodiscard]] JsonStatus begin_object(std::string_view expected);
    // The next member's key, with its colon consumed, so that its value follows; nothing once the closing
    // brace was consumed.
    [[nodiscard]] JsonResult<std::optional<std::string>> next_key();

    // '[' (anything else is "invalid type" against `expected`), then next_element() for each element.
    [[nodiscard]] JsonStatus begin_array(std::string_view expected);
    // True when an element follows; false once the closing bracket was consumed.
    [[nodiscard]] JsonResult<bool> next_element();
    // For an array read element by element up to a fixed count: the array must close now; another element is
    // "trailing characters".
    [[nodiscard]] JsonStatus close_array();

    // Reads past the next value, whatever it holds; it must still be well-formed.
    [[nodiscard]] JsonStatus skip_value();
    // Reads past the next value and returns its text, for readers that must see a whole value first.
    [[nodiscard]] JsonResult<std::string_view> capture_value();

    // The document must end here: only white space may follow.
    [[nodiscard]] JsonStatus finish();

private:
    struct Position {
        std::size_t line;
        std::size_t column;
    };

    [[nodiscard]] Position position_of(std::size_t offset) const;
    [[nodiscard]] JsonError error_at_offset(std::string message, std::size_t offset) const;
    // Skips white space and returns the next byte, or nothing at the end.
    [[nodiscard]] std::optional<char> peek_byte();
    [[nodiscard]] JsonStatus enter_container();
    [[nodiscard]] JsonStatus expect_literal(std::string_view rest);
    [[nodiscard]] JsonStatus scan_string(std::string* out);
    [[nodiscard]] JsonResult<JsonNumber> scan_number();
    [[nodiscard]] JsonResult<std::uint32_t> scan_hex4();
    // One well-formed UTF-8 character whose lead byte was just read (is_valid_utf8's rule).
    [[nodiscard]] JsonStatus scan_utf8_sequence(std::string* out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t max_depth_;
    struct Frame {
        bool first = true;
    };
    std::vector<Frame> frames_;
    std::size_t key_end_ = 0;
};

}  // namespace qn
