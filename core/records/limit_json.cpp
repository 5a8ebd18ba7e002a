#include "core/records/limit_json.hpp"

#include <array>

#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"
#include "core/records/unit_json.hpp"
#include "core/records/window_json.hpp"

namespace qn {
namespace {

constexpr std::array<RecordField, 5> limit_fields{{{"unit"}, {"cap"}, {"amount"}, {"window"}, {"label"}}};
constexpr RecordShape limit_shape{"struct Limit", limit_fields};

}  // namespace

JsonResult<Limit> read_limit(JsonReader& reader) {
    Limit limit;
    auto status = read_record(reader, limit_shape, [&limit](JsonReader& r, std::size_t field) -> JsonStatus {
        switch (field) {
            case 0:
                return read_value(r, limit.unit);
            case 1:
                return read_value(r, limit.cap);
            case 2:
                return read_value(r, limit.amount);
            case 3:
                return read_value(r, limit.window);
            default:
                return read_value(r, limit.label);
        }
    });
    if (!status) {
        return std::unexpected(status.error());
    }
    return limit;
}

JsonStatus read_value(JsonReader& reader, Limit& out) {
    auto limit = read_limit(reader);
    if (!limit) {
        return std::unexpected(limit.error());
    }
    out = std::move(*limit);
    return {};
}

void write_limit(JsonWriter& writer, const Limit& limit) {
    writer.begin_object();
    write_field(writer, "unit", limit.unit);
    write_field(writer, "cap", limit.cap);
    write_field(writer, "amount", limit.amount);
    write_field(writer, "window", limit.window);
    write_field(writer, "label", limit.label);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Limit& limit) {
    write_limit(writer, limit);
}

void write_limit_pretty(std::string& out, const Limit& limit) {
    JsonWriter writer(out, JsonWriter::Layout::pretty);
    write_limit(writer, limit);
}

}  // namespace qn
