#include "core/catalog/provider_api_json.hpp"

#include <array>

#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"

namespace qn {
namespace {

constexpr std::array<RecordField, 5> api_fields{{
    {"protocol"},
    {"base_url"},
    {"anthropic_base_url", false},
    {"free_models", false},
    {"free_model_rule", false},
}};
constexpr RecordShape api_shape{"struct Api", api_fields};

constexpr std::array<RecordField, 10> quota_fields{{
    {"unit"},
    {"amount", false},
    {"period"},
    {"reset", false},
    {"scope"},
    {"models", false},
    {"condition", false},
    {"expires_days", false},
    {"note", false},
    {"evidence"},
}};
constexpr RecordShape quota_shape{"struct Quota", quota_fields};

constexpr std::array<RecordField, 4> signup_fields{{
    {"url"},
    {"requires", false},
    {"regions_blocked", false},
    {"notes", false},
}};
constexpr RecordShape signup_shape{"struct Signup", signup_fields};

}  // namespace

JsonStatus read_value(JsonReader& reader, Api& out) {
    auto api =
        read_record_as<Api>(reader, api_shape, [](JsonReader& r, std::size_t field, Api& a) -> JsonStatus {
            switch (field) {
                case 0:
                    return read_value(r, a.protocol);
                case 1:
                    return read_value(r, a.base_url);
                case 2:
                    return read_value(r, a.anthropic_base_url);
                case 3:
                    return read_value(r, a.free_models);
                default:
                    return read_value(r, a.free_model_rule);
            }
        });
    return assign_result(std::move(api), out);
}

JsonResult<std::optional<Api>> read_api(JsonReader& reader) {
    std::optional<Api> api;
    if (auto s = read_value(reader, api); !s) {
        return std::unexpected(s.error());
    }
    return api;
}

JsonResult<Quota> read_quota(JsonReader& reader) {
    return read_record_as<Quota>(reader, quota_shape,
                                 [](JsonReader& r, std::size_t field, Quota& q) -> JsonStatus {
                                     switch (field) {
                                         case 0:
                                             return read_value(r, q.unit);
                                         case 1:
                                             return read_value(r, q.amount);
                                         case 2:
                                             return read_value(r, q.period);
                                         case 3:
                                             return read_value(r, q.reset);
                                         case 4:
                                             return read_value(r, q.scope);
                                         case 5:
                                             return read_value(r, q.models);
                                         case 6:
                                             return read_value(r, q.condition);
                                         case 7:
                                             return read_value(r, q.expires_days);
                                         case 8:
                                             return read_value(r, q.note);
                                         default:
                                             return read_value(r, q.evidence);
                                     }
                                 });
}

JsonStatus read_value(JsonReader& reader, Quota& out) {
    return assign_result(read_quota(reader), out);
}

JsonResult<std::vector<Quota>> read_quota_list(JsonReader& reader) {
    std::vector<Quota> quotas;
    if (auto s = read_value(reader, quotas); !s) {
        return std::unexpected(s.error());
    }
    return quotas;
}

JsonResult<Signup> read_signup(JsonReader& reader) {
    return read_record_as<Signup>(reader, signup_shape,
                                  [](JsonReader& r, std::size_t field, Signup& s) -> JsonStatus {
                                      switch (field) {
                                          case 0:
                                              return read_value(r, s.url);
                                          case 1:
                                              return read_value(r, s.requirements);
                                          case 2:
                                              return read_value(r, s.regions_blocked);
                                          default:
                                              return read_value(r, s.notes);
                                      }
                                  });
}

JsonStatus read_value(JsonReader& reader, Signup& out) {
    return assign_result(read_signup(reader), out);
}

void write_api(JsonWriter& writer, const Api& api) {
    writer.begin_object();
    write_field(writer, "protocol", api.protocol);
    write_field(writer, "base_url", api.base_url);
    write_field(writer, "anthropic_base_url", api.anthropic_base_url);
    write_field(writer, "free_models", api.free_models);
    write_field(writer, "free_model_rule", api.free_model_rule);
    writer.end_object();
}

void write_quota(JsonWriter& writer, const Quota& q) {
    writer.begin_object();
    write_field(writer, "unit", q.unit);
    write_field(writer, "amount", q.amount);
    write_field(writer, "period", q.period);
    write_field(writer, "reset", q.reset);
    write_field(writer, "scope", q.scope);
    write_field(writer, "models", q.models);
    write_field(writer, "condition", q.condition);
    write_field(writer, "expires_days", q.expires_days);
    write_field(writer, "note", q.note);
    write_field(writer, "evidence", q.evidence);
    writer.end_object();
}

void write_signup(JsonWriter& writer, const Signup& s) {
    writer.begin_object();
    write_field(writer, "url", s.url);
    write_field(writer, "requires", s.requirements);
    write_field(writer, "regions_blocked", s.regions_blocked);
    write_field(writer, "notes", s.notes);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Api& api) {
    write_api(writer, api);
}
void write_value(JsonWriter& writer, const Quota& quota) {
    write_quota(writer, quota);
}
void write_value(JsonWriter& writer, const Signup& signup) {
    write_signup(writer, signup);
}

}  // namespace qn
