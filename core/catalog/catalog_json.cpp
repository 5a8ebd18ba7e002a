// The catalog's and a provider's field lists, read and written by the record rules.
#include "core/catalog/catalog_json.hpp"

#include "core/catalog/onboarding_json.hpp"
#include "core/catalog/provider_api_json.hpp"
#include "core/json/described_record.hpp"
#include "core/json/json_document.hpp"

namespace qn {
namespace {

// Ties JSON keys to struct members for the catalog and its providers, and turns whole documents
// into a Catalog and back. Each description serves both read_value and write_value, so an entry
// added here changes both directions at once. Reading a catalog works down from the document
// through catalog_record to its providers and their nested records. Entry order sets the order of
// the written keys, so it should stay that of the struct.
constexpr RecordDescription provider_record{
    "struct Provider",
    field("id", &Provider::id),
    field("name", &Provider::name),
    field_or_default("name_zh", &Provider::name_zh),
    field("homepage", &Provider::homepage),
    field("region", &Provider::region),
    field("api_usable", &Provider::api_usable),
    field("status", &Provider::status),
    field("last_verified", &Provider::last_verified),
    field_or_default("summary", &Provider::summary),
    field_or_default("api", &Provider::api),
    field("signup", &Provider::signup),
    field_or_default("quotas", &Provider::quotas),
    field("overage", &Provider::overage),
    field("onboarding", &Provider::onboarding),
    field_or_default("terms", &Provider::terms),
    field_or_default("tags", &Provider::tags),
};

// The list of providers has no default here, unlike generated_at, while an empty list is still a
// valid value.
constexpr RecordDescription catalog_record{
    "struct Catalog",
    field("version", &Catalog::version),
    field_or_default("generated_at", &Catalog::generated_at),
    field("providers", &Catalog::providers),
};

}  // namespace

JsonStatus read_value(JsonReader& reader, Provider& out) {
    return read_record(reader, provider_record, out);
}
JsonStatus read_value(JsonReader& reader, Catalog& out) {
    return read_record(reader, catalog_record, out);
}

void write_value(JsonWriter& writer, const Provider& provider) {
    write_record(writer, provider_record, provider);
}
void write_value(JsonWriter& writer, const Catalog& catalog) {
    write_record(writer, catalog_record, catalog);
}

std::expected<Catalog, std::string> parse_catalog(std::string_view text) {
    auto catalog = read_json_document<Catalog>(text);
    if (!catalog) {
        return std::unexpected(catalog.error().text());
    }
    // The error type differs from the reader's, so the result is rebuilt; moving the catalog out
    // spares a copy of all its providers.
    return std::move(*catalog);
}

std::string write_catalog(const Catalog& catalog) {
    std::string out;
    write_json_document(out, catalog);
    return out;
}

const Provider* find_provider(const Catalog& catalog, std::string_view id) {
    // Iterates by reference because the address of the match is returned; a copy would dangle.
    // With duplicate ids the later providers are unreachable through this lookup.
    for (const Provider& provider : catalog.providers) {
        if (provider.id == id) {
            return &provider;
        }
    }
    return nullptr;
}

}  // namespace qn
