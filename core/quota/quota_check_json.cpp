// The two records written field by field, through a writer or compact into a text.
#include "core/quota/quota_check_json.hpp"

#include "core/json/json_values.hpp"

namespace qn {

// The order of these calls is the order of the members in the JSON, and begin_object and
// end_object must stay paired around them.
void write_quota_item(JsonWriter& writer, const QuotaItem& item) {
    writer.begin_object();
    write_field(writer, "label", item.label);
    write_field(writer, "unit", item.unit);
    write_field(writer, "left", item.left);
    write_field(writer, "limit", item.limit);
    write_field(writer, "resets_at", item.resets_at);
    write_field(writer, "gates_free", item.gates_free);
    writer.end_object();
}

// Items and error are both written whatever the outcome, so a failed probe still shows its empty
// list.
void write_quota_check(JsonWriter& writer, const QuotaCheck& check) {
    writer.begin_object();
    write_field(writer, "checked_at", check.checked_at);
    write_field(writer, "items", check.items);
    write_field(writer, "error", check.error);
    writer.end_object();
}

// The writer lives only for this call and works on the caller's string; the layout comes from the
// overload above.
void write_quota_item(std::string& out, const QuotaItem& item) {
    JsonWriter writer(out);
    write_quota_item(writer, item);
}

void write_quota_check(std::string& out, const QuotaCheck& check) {
    JsonWriter writer(out);
    write_quota_check(writer, check);
}

// Forwards to the named function, so a line has one layout whichever way it is written.
void write_value(JsonWriter& writer, const QuotaItem& item) {
    write_quota_item(writer, item);
}
void write_value(JsonWriter& writer, const QuotaCheck& check) {
    write_quota_check(writer, check);
}

}  // namespace qn
