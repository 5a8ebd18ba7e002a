// The field lists of the API, quota and signup records, read and written by the record rules.
#include "core/catalog/provider_api_json.hpp"

#include "core/json/described_record.hpp"

namespace qn {
namespace {

// Maps the API, quota and signup structs to JSON keys, each through one description that its
// read_value and write_value share. Renaming a key here therefore changes what is accepted and
// what is written together, and documents already written keep the old key.
constexpr RecordDescription api_record{
    "struct Api",
    field("protocol", &Api::protocol),
    field("base_url", &Api::base_url),
    field_or_default("anthropic_base_url", &Api::anthropic_base_url),
    field_or_default("free_models", &Api::free_models),
    field_or_default("free_model_rule", &Api::free_model_rule),
};

// A quota without an amount stays distinct from one of 0, because the member is optional; the same
// holds for expires_days. The text entries are stored as they come, with no check here that unit
// or period is a known word.
constexpr RecordDescription quota_record{
    "struct Quota",
    field("unit", &Quota::unit),
    field_or_default("amount", &Quota::amount),
    field("period", &Quota::period),
    field_or_default("reset", &Quota::reset),
    field("scope", &Quota::scope),
    field_or_default("models", &Quota::models),
    field_or_default("condition", &Quota::condition),
    field_or_default("expires_days", &Quota::expires_days),
    field_or_default("note", &Quota::note),
    field("evidence", &Quota::evidence),
};

// The key and the member differ in name because requires is a C++ keyword and cannot name a
// member.
constexpr RecordDescription signup_record{
    "struct Signup",
    field("url", &Signup::url),
    field_or_default("requires", &Signup::requirements),
    field_or_default("regions_blocked", &Signup::regions_blocked),
    field_or_default("notes", &Signup::notes),
};

}  // namespace

JsonStatus read_value(JsonReader& reader, Api& out) {
    return read_record(reader, api_record, out);
}
JsonStatus read_value(JsonReader& reader, Quota& out) {
    return read_record(reader, quota_record, out);
}
JsonStatus read_value(JsonReader& reader, Signup& out) {
    return read_record(reader, signup_record, out);
}

void write_value(JsonWriter& writer, const Api& api) {
    write_record(writer, api_record, api);
}
void write_value(JsonWriter& writer, const Quota& quota) {
    write_record(writer, quota_record, quota);
}
void write_value(JsonWriter& writer, const Signup& signup) {
    write_record(writer, signup_record, signup);
}

}  // namespace qn
