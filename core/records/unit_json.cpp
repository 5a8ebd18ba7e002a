// The unit names in enum order, read as a variant without data.
#include "core/records/unit_json.hpp"

#include <array>

#include "core/json/json_record.hpp"

namespace qn {
namespace {

// The order must match the Unit enumerators, because reading and writing both cast between the
// enum value and the position in this array.
constexpr std::array<std::string_view, 2> unit_names{"requests", "tokens"};

}  // namespace

std::string_view unit_name(Unit unit) {
    return unit_names[static_cast<std::size_t>(unit)];
}

JsonResult<Unit> read_unit(JsonReader& reader) {
    auto index = read_unit_variant(reader, unit_names);
    if (!index) {
        return std::unexpected(index.error());
    }
    // The index is a position in unit_names: "tokens" is at 1, which is Unit::tokens.
    return static_cast<Unit>(*index);
}

JsonStatus read_value(JsonReader& reader, Unit& out) {
    auto unit = read_unit(reader);
    if (!unit) {
        return std::unexpected(unit.error());
    }
    // Assigned only after a successful read, so a failure leaves out as it was.
    out = *unit;
    return {};
}

void write_value(JsonWriter& writer, Unit unit) {
    writer.string(unit_name(unit));
}

}  // namespace qn
