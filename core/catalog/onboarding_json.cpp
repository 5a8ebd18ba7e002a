#include "core/catalog/onboarding_json.hpp"

#include <array>

#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"

namespace qn {
namespace {

constexpr std::array<RecordField, 2> term_fields{{{"point"}, {"url"}}};
constexpr RecordShape term_shape{"struct Term", term_fields};

constexpr std::array<RecordField, 6> onboarding_fields{{
    {"level"},
    {"key_page", false},
    {"key_pattern", false},
    {"quota_api", false},
    {"quota_headers", false},
    {"oauth", false},
}};
constexpr RecordShape onboarding_shape{"struct Onboarding", onboarding_fields};

constexpr std::array<RecordField, 6> oauth_fields{{
    {"authorize_url"},
    {"token_url"},
    {"client_id", false},
    {"scope", false},
    {"pkce"},
    {"loopback"},
}};
constexpr RecordShape oauth_shape{"struct OAuthInfo", oauth_fields};

}  // namespace

JsonResult<Term> read_term(JsonReader& reader) {
    return read_record_as<Term>(reader, term_shape,
                                [](JsonReader& r, std::size_t field, Term& t) -> JsonStatus {
                                    return field == 0 ? read_value(r, t.point) : read_value(r, t.url);
                                });
}

JsonStatus read_value(JsonReader& reader, Term& out) {
    return assign_result(read_term(reader), out);
}

JsonResult<std::vector<Term>> read_term_list(JsonReader& reader) {
    std::vector<Term> terms;
    if (auto s = read_value(reader, terms); !s) {
        return std::unexpected(s.error());
    }
    return terms;
}

JsonStatus read_value(JsonReader& reader, OAuthInfo& out) {
    auto oauth = read_record_as<OAuthInfo>(reader, oauth_shape,
                                           [](JsonReader& r, std::size_t field, OAuthInfo& o) -> JsonStatus {
                                               switch (field) {
                                                   case 0:
                                                       return read_value(r, o.authorize_url);
                                                   case 1:
                                                       return read_value(r, o.token_url);
                                                   case 2:
                                                       return read_value(r, o.client_id);
                                                   case 3:
                                                       return read_value(r, o.scope);
                                                   case 4:
                                                       return read_value(r, o.pkce);
                                                   default:
                                                       return read_value(r, o.loopback);
                                               }
                                           });
    return assign_result(std::move(oauth), out);
}

JsonResult<std::optional<OAuthInfo>> read_oauth_info(JsonReader& reader) {
    std::optional<OAuthInfo> oauth;
    if (auto s = read_value(reader, oauth); !s) {
        return std::unexpected(s.error());
    }
    return oauth;
}

JsonResult<Onboarding> read_onboarding(JsonReader& reader) {
    return read_record_as<Onboarding>(reader, onboarding_shape,
                                      [](JsonReader& r, std::size_t field, Onboarding& o) -> JsonStatus {
                                          switch (field) {
                                              case 0:
                                                  return read_value(r, o.level);
                                              case 1:
                                                  return read_value(r, o.key_page);
                                              case 2:
                                                  return read_value(r, o.key_pattern);
                                              case 3:
                                                  return read_value(r, o.quota_api);
                                              case 4:
                                                  return read_value(r, o.quota_headers);
                                              default:
                                                  return read_value(r, o.oauth);
                                          }
                                      });
}

JsonStatus read_value(JsonReader& reader, Onboarding& out) {
    return assign_result(read_onboarding(reader), out);
}

void write_term(JsonWriter& writer, const Term& term) {
    writer.begin_object();
    write_field(writer, "point", term.point);
    write_field(writer, "url", term.url);
    writer.end_object();
}

void write_oauth_info(JsonWriter& writer, const OAuthInfo& o) {
    writer.begin_object();
    write_field(writer, "authorize_url", o.authorize_url);
    write_field(writer, "token_url", o.token_url);
    write_field(writer, "client_id", o.client_id);
    write_field(writer, "scope", o.scope);
    write_field(writer, "pkce", o.pkce);
    write_field(writer, "loopback", o.loopback);
    writer.end_object();
}

void write_onboarding(JsonWriter& writer, const Onboarding& o) {
    writer.begin_object();
    write_field(writer, "level", o.level);
    write_field(writer, "key_page", o.key_page);
    write_field(writer, "key_pattern", o.key_pattern);
    write_field(writer, "quota_api", o.quota_api);
    write_field(writer, "quota_headers", o.quota_headers);
    write_field(writer, "oauth", o.oauth);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Term& term) {
    write_term(writer, term);
}
void write_value(JsonWriter& writer, const Onboarding& onboarding) {
    write_onboarding(writer, onboarding);
}
void write_value(JsonWriter& writer, const OAuthInfo& oauth) {
    write_oauth_info(writer, oauth);
}

}  // namespace qn
