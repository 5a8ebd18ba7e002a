// Lookups that never throw: a missing member, a wrong type or an unusable pointer reads as nothing.
#include "core/quota/quota_reading.hpp"

#include "core/text/float_text.hpp"
#include "core/text/trim.hpp"
#include "core/time/rfc3339.hpp"

namespace qn {

// The result points into `value` itself, so it may be used only while that value lives and stays
// unchanged.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::optional<double> json_to_number(const nlohmann::json& value) {
    // Integers become doubles too, so a count above 2^53 may be rounded.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        return parse_float_text(trim_unicode_space(value.get_ref<const std::string&>()),
                                FloatWords::accepted);
    }
    return std::nullopt;
}

std::expected<double, std::string> quota_number(const nlohmann::json& value, std::string_view pointer) {
    try {
        const nlohmann::json::json_pointer ptr{std::string(pointer)};
        // Asking contains() first turns a plainly missing member into the error below without a
        // throw from at(). A member that is there but is no number, such as null at "/left", falls
        // through to that same error.
        if (value.contains(ptr)) {
            if (const auto n = json_to_number(value.at(ptr))) return *n;
        }
    } catch (const nlohmann::json::exception&) {
        // A pointer that cannot point anywhere in this value finds nothing.
    }
    // A malformed pointer also ends here: "left" without its leading "/" throws while `ptr` is
    // built, and the catch swallows it.
    return std::unexpected("返回里没有 " + std::string(pointer));
}

std::optional<double> optional_number_member(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* member = json_member(value, key);
    return member ? json_to_number(*member) : std::nullopt;
}

std::optional<UtcTime> reset_member(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* member = json_member(value, key);
    // A reset time given as a JSON number is not interpreted, so it reads as absent.
    if (!member || !member->is_string()) return std::nullopt;
    return read_rfc3339_instant(member->get_ref<const std::string&>());
}

}  // namespace qn
