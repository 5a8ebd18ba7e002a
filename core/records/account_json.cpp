#include "core/records/account_json.hpp"

#include <array>

#include "core/json/json_document.hpp"
#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"
#include "core/records/limit_json.hpp"

namespace qn {
namespace {

constexpr std::array<RecordField, 13> account_fields{{
    {"id"},
    {"provider_id"},
    {"label"},
    {"base_url"},
    {"enabled"},
    {"margin", false},
    {"limits", false},
    {"added_at"},
    {"anthropic_base_url", false},
    {"model_suffix", false},
    {"models", false},
    {"quota_headers", false},
    {"quota_api", false},
}};
constexpr RecordShape account_shape{"struct Account", account_fields};

}  // namespace

JsonResult<Account> read_account(JsonReader& reader) {
    Account a;
    auto status = read_record(reader, account_shape, [&a](JsonReader& r, std::size_t field) -> JsonStatus {
        switch (field) {
            case 0:
                return read_value(r, a.id);
            case 1:
                return read_value(r, a.provider_id);
            case 2:
                return read_value(r, a.label);
            case 3:
                return read_value(r, a.base_url);
            case 4:
                return read_value(r, a.enabled);
            case 5:
                return read_value(r, a.margin);
            case 6:
                return read_value(r, a.limits);
            case 7:
                return read_value(r, a.added_at);
            case 8:
                return read_value(r, a.anthropic_base_url);
            case 9:
                return read_value(r, a.model_suffix);
            case 10:
                return read_value(r, a.models);
            case 11:
                return read_value(r, a.quota_headers);
            default:
                return read_value(r, a.quota_api);
        }
    });
    if (!status) {
        return std::unexpected(status.error());
    }
    return a;
}

JsonStatus read_value(JsonReader& reader, Account& out) {
    auto account = read_account(reader);
    if (!account) {
        return std::unexpected(account.error());
    }
    out = std::move(*account);
    return {};
}

JsonResult<std::vector<Account>> read_account_list(JsonReader& reader) {
    std::vector<Account> accounts;
    if (auto s = read_value(reader, accounts); !s) {
        return std::unexpected(s.error());
    }
    return accounts;
}

JsonResult<std::vector<Account>> read_account_list(std::string_view text) {
    return read_json_document(text, [](JsonReader& r) { return read_account_list(r); });
}

void write_account(JsonWriter& writer, const Account& a) {
    writer.begin_object();
    write_field(writer, "id", a.id);
    write_field(writer, "provider_id", a.provider_id);
    write_field(writer, "label", a.label);
    write_field(writer, "base_url", a.base_url);
    write_field(writer, "enabled", a.enabled);
    write_field(writer, "margin", a.margin);
    write_field(writer, "limits", a.limits);
    write_field(writer, "added_at", a.added_at);
    write_field(writer, "anthropic_base_url", a.anthropic_base_url);
    write_field(writer, "model_suffix", a.model_suffix);
    write_field(writer, "models", a.models);
    write_field(writer, "quota_headers", a.quota_headers);
    write_field(writer, "quota_api", a.quota_api);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Account& account) {
    write_account(writer, account);
}

void write_account(std::string& out, const Account& account) {
    JsonWriter writer(out);
    write_account(writer, account);
}

void write_account_pretty(std::string& out, const Account& account) {
    JsonWriter writer(out, JsonWriter::Layout::pretty);
    write_account(writer, account);
}

void write_account_list(std::string& out, std::span<const Account> accounts) {
    JsonWriter writer(out);
    writer.begin_array();
    for (const Account& a : accounts) {
        write_account(writer, a);
    }
    writer.end_array();
}

}  // namespace qn
