// The account's field list, read and written by the record rules.
#include "core/records/account_json.hpp"

#include "core/json/described_record.hpp"
#include "core/json/json_document.hpp"
#include "core/records/limit_json.hpp"

namespace qn {
namespace {

// One table drives both reading and writing. The order of entries is part of the format, since the
// array form is matched by position: swapping two entries would put stored values into the wrong
// members. A new member of Account needs an entry here or it is lost on the next save, and
// field_or_default keeps files written before it readable.
constexpr RecordDescription account_record{
    "struct Account",
    field("id", &Account::id),
    field("provider_id", &Account::provider_id),
    field("label", &Account::label),
    field("base_url", &Account::base_url),
    field("enabled", &Account::enabled),
    field_or_default("margin", &Account::margin),
    field_or_default("limits", &Account::limits),
    field("added_at", &Account::added_at),
    field_or_default("anthropic_base_url", &Account::anthropic_base_url),
    field_or_default("model_suffix", &Account::model_suffix),
    field_or_default("models", &Account::models),
    field_or_default("quota_headers", &Account::quota_headers),
    field_or_default("quota_api", &Account::quota_api),
};

}  // namespace

JsonStatus read_value(JsonReader& reader, Account& out) {
    return read_record(reader, account_record, out);
}

// All or nothing: one bad account fails the whole list, and read_accounts_file passes the error's
// text on.
JsonResult<std::vector<Account>> read_account_list(std::string_view text) {
    return read_json_document<std::vector<Account>>(text);
}

void write_value(JsonWriter& writer, const Account& account) {
    write_record(writer, account_record, account);
}

void write_account(std::string& out, const Account& account) {
    write_json_document(out, account);
}

// Uses the same write_value as accounts_file_text, so the two texts differ in layout but not in
// content.
void write_account_list(std::string& out, std::span<const Account> accounts) {
    JsonWriter writer(out);
    writer.begin_array();
    for (const Account& a : accounts) {
        write_value(writer, a);
    }
    writer.end_array();
}

}  // namespace qn
