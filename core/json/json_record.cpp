// The two forms of a record, read field by field against its shape, and the wording of their errors.
#include "core/json/json_record.hpp"

#include <vector>

namespace qn {

// Builds the error texts of records and enumerations and drives a JsonReader through both.
// read_record picks the object or array form from the next value's kind, and both forms call
// read_field with an index into shape.fields. That callback must consume exactly one value,
// because the following next_key or next_element call carries on from where it stopped. The first
// error ends the read and is handed back as a value; fields stored before it are not rolled back.
// Enumeration names become indexes through variant_index, where names.size() means not found.
std::string missing_field_message(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field_message(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string with_elements_text(std::string_view name, std::size_t count) {
    return std::string(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string unknown_variant_message(std::string_view found, std::span<const std::string_view> names) {
    std::string m = "unknown variant `" + std::string(found) + "`, ";
    // The text so far ends in a comma and a space, so each branch below only completes the
    // sentence.
    if (names.empty()) {
        return m + "there are no variants";
    }
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on `"`" + std::string(n)`.
    auto quoted = [](std::string_view n) {
        std::string q;
        q.reserve(n.size() + 2);
        q.append(1, '`').append(n).append(1, '`');
        return q;
    };
    if (names.size() == 1) {
        return m + "expected " + quoted(names[0]);
    }
    if (names.size() == 2) {
        return m + "expected " + quoted(names[0]) + " or " + quoted(names[1]);
    }
    m += "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            m += ", ";
        }
        m += quoted(names[i]);
    }
    return m;
}

// Compares byte for byte in list order, so the first of two equal names wins. For an empty list
// the result 0 equals names.size() and still means not found.
std::size_t variant_index(std::string_view name, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return names.size();
}

namespace {

JsonStatus read_object_form(JsonReader& reader, const RecordShape& shape,
                            const RecordFieldReader& read_field) {
    if (auto s = reader.begin_object(shape.name); !s) {
        return s;
    }
    std::vector<bool> seen(shape.fields.size(), false);
    for (;;) {
        auto key = reader.next_key();
        if (!key) {
            return std::unexpected(key.error());
        }
        if (!*key) {
            break;
        }
        std::size_t index = 0;
        // With keys `id` and `name`, the key `name` stops at 1 and an unknown key runs on to 2,
        // the size of the list.
        while (index < shape.fields.size() && shape.fields[index].key != **key) {
            ++index;
        }
        if (index == shape.fields.size()) {
            // The value has to be consumed before next_key can be called again. Unknown keys are
            // not recorded in `seen`, so they may repeat without an error.
            if (auto s = reader.skip_value(); !s) {
                return s;
            }
            continue;
        }
        // Checked before the value is read: a nested object would call next_key too, and
        // error_at_key would then point at an inner key.
        if (seen[index]) {
            return std::unexpected(reader.error_at_key(duplicate_field_message(**key)));
        }
        seen[index] = true;
        if (auto s = read_field(reader, index); !s) {
            return s;
        }
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].required && !seen[i]) {
            return std::unexpected(reader.error(missing_field_message(shape.fields[i].key)));
        }
    }
    return {};
}

JsonStatus read_array_form(JsonReader& reader, const RecordShape& shape,
                           const RecordFieldReader& read_field) {
    if (auto s = reader.begin_array(shape.name); !s) {
        return s;
    }
    // Once next_element has given false the closing bracket is consumed, so it must not be called
    // again; the remaining rounds only look for required fields.
    bool ended = false;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!ended) {
            auto more = reader.next_element();
            if (!more) {
                return std::unexpected(more.error());
            }
            ended = !*more;
        }
        if (ended) {
            if (shape.fields[i].required) {
                // `i` is the index of the required field that got no element: two required fields
                // and an array of one give "invalid length 1" with "2 elements".
                return std::unexpected(reader.error(
                    invalid_length_message(i, with_elements_text(shape.name, shape.fields.size()))));
            }
            continue;
        }
        if (auto s = read_field(reader, i); !s) {
            return s;
        }
    }
    // When `ended` is set the bracket is already consumed. Otherwise each field took an element
    // and the bracket is still to be read; a shape without fields also gets here and accepts only
    // an empty array.
    if (ended) {
        return {};
    }
    return reader.close_array();
}

}  // namespace

// Peeking consumes no part of the value, so the chosen form still finds its opening bracket.
JsonStatus read_record(JsonReader& reader, const RecordShape& shape, const RecordFieldReader& read_field) {
    switch (reader.peek_kind()) {
        case JsonReader::Kind::object: return read_object_form(reader, shape, read_field);
        case JsonReader::Kind::array: return read_array_form(reader, shape, read_field);
        default: return std::unexpected(reader.invalid_type(shape.name));
    }
}

JsonResult<std::size_t> read_variant_name(JsonReader& reader, std::span<const std::string_view> names) {
    auto name = reader.read_string("variant identifier");
    if (!name) {
        return std::unexpected(name.error());
    }
    const std::size_t index = variant_index(*name, names);
    if (index == names.size()) {
        return std::unexpected(reader.error(unknown_variant_message(*name, names)));
    }
    return index;
}

JsonResult<std::size_t> read_unit_variant(JsonReader& reader, std::span<const std::string_view> names) {
    const auto kind = reader.peek_kind();
    if (kind == JsonReader::Kind::string) {
        return read_variant_name(reader, names);
    }
    if (kind != JsonReader::Kind::object) {
        return std::unexpected(reader.error_at_next("expected value"));
    }
    // {"name": null}: exactly one key, whose value is null.
    if (auto s = reader.begin_object("variant identifier"); !s) {
        return std::unexpected(s.error());
    }
    auto key = reader.next_key();
    if (!key) {
        return std::unexpected(key.error());
    }
    if (!*key) {
        return std::unexpected(reader.error("expected value"));
    }
    // The name is looked up before the value is read, so an unknown name is reported even when its
    // value is not null.
    const std::size_t index = variant_index(**key, names);
    if (index == names.size()) {
        return std::unexpected(reader.error_at_key(unknown_variant_message(**key, names)));
    }
    if (auto s = reader.read_null("unit"); !s) {
        return std::unexpected(s.error());
    }
    // This call is needed even for a correct document: it consumes the closing brace, without
    // which the caller's next read would start inside this object.
    auto next = reader.next_key();
    if (!next) {
        return std::unexpected(next.error());
    }
    if (*next) {
        return std::unexpected(reader.error_at_key("expected value"));
    }
    return index;
}

}  // namespace qn
