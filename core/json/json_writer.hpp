// Writing JSON into a text buffer, compact or pretty, with the escaping that every record writer shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// Appends JSON to a text buffer, in one of two layouts that carry the same tokens:
// - compact: no white space at all;
// - pretty: every member and element on its own line, two spaces of indentation per level, ": " after a key,
//   "[]" and "{}" for empty containers, no final line break.
// Strings escape only the quotation mark, the backslash and the control characters below U+0020 (\b \t \n \f
// \r, the others as \u00xx in lower-case hex); "/" and non-ASCII text are written as they are.
// The caller keeps the calls balanced; writing into memory cannot fail.
class JsonWriter {
public:
    enum class Layout { compact, pretty };

    explicit JsonWriter(std::string& out, Layout layout = Layout::compact);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view value);
    void boolean(bool value);
    void null();
    // Shortest round-trip text, ".0" on whole numbers; null when not finite.
    void f64(double value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();

    std::string& out_;
    Layout layout_;
    std::vector<bool> container_has_items_;
    bool after_key_ = false;
};

// Appends `value` as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view value);

}  // namespace qn
