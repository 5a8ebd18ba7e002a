// The field lists of the onboarding, OAuth and term records, read and written by the record rules.
#include "core/catalog/onboarding_json.hpp"

#include "core/json/described_record.hpp"

namespace qn {
namespace {

// Maps the onboarding, OAuth and term structs to JSON keys, with one description per struct shared
// by its reader and its writer. The overloads only choose the description; read_record and
// write_record do the work. A new member needs an entry here, or it is neither read nor written.
constexpr RecordDescription term_record{
    "struct Term",
    field("point", &Term::point),
    field("url", &Term::url),
};

// The two optional members fall back to no value when their key is missing; loopback has no such
// fallback, despite its false initialiser in the struct.
constexpr RecordDescription oauth_record{
    "struct OAuthInfo",
    field("authorize_url", &OAuthInfo::authorize_url),
    field("token_url", &OAuthInfo::token_url),
    field_or_default("client_id", &OAuthInfo::client_id),
    field_or_default("scope", &OAuthInfo::scope),
    field("pkce", &OAuthInfo::pkce),
    field("loopback", &OAuthInfo::loopback),
};

// A missing quota_headers becomes an empty list, whereas a missing oauth stays without a value.
constexpr RecordDescription onboarding_record{
    "struct Onboarding",
    field("level", &Onboarding::level),
    field_or_default("key_page", &Onboarding::key_page),
    field_or_default("key_pattern", &Onboarding::key_pattern),
    field_or_default("quota_api", &Onboarding::quota_api),
    field_or_default("quota_headers", &Onboarding::quota_headers),
    field_or_default("oauth", &Onboarding::oauth),
};

}  // namespace

JsonStatus read_value(JsonReader& reader, Term& out) {
    return read_record(reader, term_record, out);
}
JsonStatus read_value(JsonReader& reader, OAuthInfo& out) {
    return read_record(reader, oauth_record, out);
}
JsonStatus read_value(JsonReader& reader, Onboarding& out) {
    return read_record(reader, onboarding_record, out);
}

void write_value(JsonWriter& writer, const Term& term) {
    write_record(writer, term_record, term);
}
void write_value(JsonWriter& writer, const OAuthInfo& oauth) {
    write_record(writer, oauth_record, oauth);
}
void write_value(JsonWriter& writer, const Onboarding& onboarding) {
    write_record(writer, onboarding_record, onboarding);
}

}  // namespace qn
