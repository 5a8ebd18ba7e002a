// Each plain type is read through the matching reader call and written through the matching writer call.
#include "core/json/json_values.hpp"

#include <limits>

#include "core/time/rfc3339.hpp"

namespace qn {

// Ties each plain C++ type to one reader call and one writer call, chosen by overload. A
// read_value overload assigns `out` only after the reader call, and any parsing after it, has
// succeeded, so a failed read leaves the old value in place. Errors from the reader are passed on
// unchanged, while commas and layout are left to JsonWriter.
JsonStatus read_value(JsonReader& reader, std::string& out) {
    auto v = reader.read_string();
    if (!v) {
        return std::unexpected(v.error());
    }
    out = std::move(*v);
    return {};
}

JsonStatus read_value(JsonReader& reader, bool& out) {
    auto v = reader.read_bool();
    if (!v) {
        return std::unexpected(v.error());
    }
    out = *v;
    return {};
}

JsonStatus read_value(JsonReader& reader, double& out) {
    auto v = reader.read_f64();
    if (!v) {
        return std::unexpected(v.error());
    }
    out = *v;
    return {};
}

JsonStatus read_value(JsonReader& reader, std::int64_t& out) {
    auto v = reader.read_signed(std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), "i64");
    if (!v) {
        return std::unexpected(v.error());
    }
    out = *v;
    return {};
}

JsonStatus read_value(JsonReader& reader, std::uint32_t& out) {
    auto v = reader.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!v) {
        return std::unexpected(v.error());
    }
    // The maximum passed above makes the reader refuse 4294967296 and beyond, so this narrowing
    // loses nothing.
    out = static_cast<std::uint32_t>(*v);
    return {};
}

JsonStatus read_value(JsonReader& reader, UtcTime& out) {
    auto text = reader.read_string("an RFC 3339 formatted date and time string");
    if (!text) {
        return std::unexpected(text.error());
    }
    auto time = parse_rfc3339(*text);
    if (!time) {
        // The date parser's error is only a message; the reader adds the position, which is the
        // end of the string since that has been consumed by now.
        return std::unexpected(reader.error(time.error()));
    }
    out = *time;
    return {};
}

void write_value(JsonWriter& writer, std::string_view value) {
    writer.string(value);
}
void write_value(JsonWriter& writer, const std::string& value) {
    writer.string(value);
}
void write_value(JsonWriter& writer, const char* value) {
    writer.string(value);
}
void write_value(JsonWriter& writer, bool value) {
    writer.boolean(value);
}
void write_value(JsonWriter& writer, double value) {
    writer.f64(value);
}
// A plain int matches no numeric overload exactly and is ambiguous among them, so callers pass the
// exact width.
void write_value(JsonWriter& writer, std::int64_t value) {
    writer.integer(value);
}
void write_value(JsonWriter& writer, std::uint32_t value) {
    writer.unsigned_integer(value);
}
void write_value(JsonWriter& writer, const UtcTime& value) {
    writer.string(format_rfc3339(value));
}

}  // namespace qn
