// Commas, line breaks and indentation follow from a stack of which open containers hold items already.
#include "core/json/json_writer.hpp"

#include <cmath>

#include "core/text/float_text.hpp"

namespace qn {

// Turns a sequence of calls into JSON text appended to the caller's string. Keys and values pass
// through before_value, which places commas and line breaks from two pieces of shared state: a
// stack with one flag per open container, and after_key_, set by key and cleared by the value that
// follows. Inside an object, key must therefore come before each value.
void append_json_string(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[static_cast<unsigned char>(c) >> 4]);
                    out.push_back(hex[static_cast<unsigned char>(c) & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// Only a reference to `out` is kept, so the string must outlive the writer.
JsonWriter::JsonWriter(std::string& out, Layout layout) : out_(out), layout_(layout) {}

void JsonWriter::new_line() {
    out_.push_back('\n');
    // Depth is the number of open containers: two open ones give four spaces.
    out_.append(container_has_items_.size() * 2, ' ');
}

void JsonWriter::before_value() {
    // The key already wrote the comma and line break for this member, so its value adds neither.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (container_has_items_.empty()) {
        return;
    }
    if (container_has_items_.back()) {
        out_.push_back(',');
    }
    container_has_items_.back() = true;
    if (layout_ == Layout::pretty) {
        new_line();
    }
}

void JsonWriter::open(char bracket) {
    // Must run before the push, so that the new container counts as an item of its parent.
    before_value();
    out_.push_back(bracket);
    container_has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool had_items = container_has_items_.back();
    // Popped before new_line so that the bracket is indented at the parent's level. The stack must
    // not be empty here, so each close needs its open.
    container_has_items_.pop_back();
    if (had_items && layout_ == Layout::pretty) {
        new_line();
    }
    out_.push_back(bracket);
}

void JsonWriter::begin_object() {
    open('{');
}
void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::begin_array() {
    open('[');
}
void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += layout_ == Layout::pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::string(std::string_view value) {
    before_value();
    append_json_string(out_, value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::f64(double value) {
    if (!std::isfinite(value)) {
        // null() calls before_value itself; calling it here as well would write a second comma.
        null();
        return;
    }
    before_value();
    out_ += shortest_float_text(value);
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

}  // namespace qn
