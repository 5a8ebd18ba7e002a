// Reading a command's arguments by key and kind, and the wording of their refusals.
#include "desktop/commands/command_args.hpp"

#include <limits>

namespace qn {

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::string: return "string " + value.dump();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        // Reached by the library's remaining kinds, binary and discarded values.
        default: return "value";
    }
}

// Arguments that are not an object, such as null or an array, hold no keys: required reads then
// report a missing key and optional_text reads none. The pointer leads into args_, so it must not
// outlive this object.
const nlohmann::json* CommandArgs::find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    const auto member = args_.find(key);
    return member == args_.end() ? nullptr : &*member;
}

std::string CommandArgs::refusal(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// A missing "id" for set_enabled reads: invalid args `id` for command `set_enabled`: command
// set_enabled missing required key id.
std::string CommandArgs::missing(std::string_view key) const {
    return refusal(key, "command " + command_ + " missing required key " + std::string(key));
}

// A null member counts as present, so it is refused for its type, not as missing. An empty string
// is accepted.
std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    const auto* member = find(key);
    if (member == nullptr) return std::unexpected(missing(key));
    if (!member->is_string()) {
        return std::unexpected(
            refusal(key, "invalid type: " + describe_json_value(*member) + ", expected a string"));
    }
    return member->get<std::string>();
}

// Only null and absence mean none. An empty string is still a value, and another kind is refused
// as in text().
std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(
    std::string_view key) const {
    const auto* member = find(key);
    if (member == nullptr || member->is_null()) return std::optional<std::string>();
    if (!member->is_string()) {
        return std::unexpected(
            refusal(key, "invalid type: " + describe_json_value(*member) + ", expected a string"));
    }
    return std::optional<std::string>(member->get<std::string>());
}

// Neither 1 nor "true" passes for a boolean.
std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
    const auto* member = find(key);
    if (member == nullptr) return std::unexpected(missing(key));
    if (!member->is_boolean()) {
        return std::unexpected(
            refusal(key, "invalid type: " + describe_json_value(*member) + ", expected a boolean"));
    }
    return member->get<bool>();
}

// Reads at 64 bits, checks the range of Int, and only then lets the narrowed value out. The
// definition can stay in this source because the three wrappers below are what instantiate it.
template <class Int>
std::expected<Int, std::string> CommandArgs::integer(std::string_view key, std::string_view expected) const {
    const auto* member = find(key);
    if (member == nullptr) return std::unexpected(missing(key));
    bool in_range = false;
    Int value{};
    // Tested first because is_number_integer() is also true for unsigned values; one above the
    // int64 maximum would turn negative if read as signed.
    if (member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        // For a port of 70000 the test 70000 <= 65535 fails. The narrowed value is then 4464, but
        // the range check below keeps it from being returned.
        in_range = number <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        value = static_cast<Int>(number);
    } else if (member->is_number_integer()) {
        const auto number = member->get<std::int64_t>();
        // Both limits of Int fit in int64, up to 4294967295 for u32, so the comparison is exact. A
        // value of -1 fails for u16 and passes for i32.
        in_range = number >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
                   number <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
        value = static_cast<Int>(number);
    } else {
        // A whole number written as 5.0 is a floating point value in JSON terms and is refused
        // here.
        return std::unexpected(refusal(
            key, "invalid type: " + describe_json_value(*member) + ", expected " + std::string(expected)));
    }
    // The right kind with the wrong size is worded "invalid value", not "invalid type".
    if (!in_range) {
        return std::unexpected(refusal(
            key, "invalid value: " + describe_json_value(*member) + ", expected " + std::string(expected)));
    }
    return value;
}

// The whole range 0 to 65535 passes, zero included.
std::expected<std::uint16_t, std::string> CommandArgs::port(std::string_view key) const {
    return integer<std::uint16_t>(key, "u16");
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(std::string_view key) const {
    return integer<std::uint32_t>(key, "u32");
}

std::expected<std::int32_t, std::string> CommandArgs::i32(std::string_view key) const {
    return integer<std::int32_t>(key, "i32");
}

// Integers are converted to double, so those beyond 2^53 may be rounded.
std::expected<double, std::string> CommandArgs::number(std::string_view key) const {
    const auto* member = find(key);
    if (member == nullptr) return std::unexpected(missing(key));
    if (!member->is_number()) {
        return std::unexpected(
            refusal(key, "invalid type: " + describe_json_value(*member) + ", expected f64"));
    }
    return member->get<double>();
}

// Null is returned as a value; only an absent key fails. The caller gets its own copy.
std::expected<nlohmann::json, std::string> CommandArgs::value(std::string_view key) const {
    const auto* member = find(key);
    if (member == nullptr) return std::unexpected(missing(key));
    return *member;
}

}  // namespace qn
