// The limit's field list, read and written by the record rules.
#include "core/records/limit_json.hpp"

#include "core/json/described_record.hpp"
#include "core/records/unit_json.hpp"
#include "core/records/window_json.hpp"

namespace qn {
namespace {

constexpr RecordDescription limit_record{
    "struct Limit",
    field("unit", &Limit::unit),
    field("cap", &Limit::cap),
    field("amount", &Limit::amount),
    field("window", &Limit::window),
    field("label", &Limit::label),
};

}  // namespace

JsonStatus read_value(JsonReader& reader, Limit& out) {
    return read_record(reader, limit_record, out);
}

void write_value(JsonWriter& writer, const Limit& limit) {
    write_record(writer, limit_record, limit);
}

}  // namespace qn
