#include "core/catalog/catalog_json.hpp"

#include <array>

#include "core/catalog/onboarding_json.hpp"
#include "core/catalog/provider_api_json.hpp"
#include "core/json/json_document.hpp"
#include "core/json/json_record.hpp"
#include "core/json/json_values.hpp"

namespace qn {
namespace {

constexpr std::array<RecordField, 3> catalog_fields{{{"version"}, {"generated_at", false}, {"providers"}}};
constexpr RecordShape catalog_shape{"struct Catalog", catalog_fields};

constexpr std::array<RecordField, 16> provider_fields{{
    {"id"},
    {"name"},
    {"name_zh", false},
    {"homepage"},
    {"region"},
    {"api_usable"},
    {"status"},
    {"last_verified"},
    {"summary", false},
    {"api", false},
    {"signup"},
    {"quotas", false},
    {"overage"},
    {"onboarding"},
    {"terms", false},
    {"tags", false},
}};
constexpr RecordShape provider_shape{"struct Provider", provider_fields};

}  // namespace

JsonResult<Provider> read_provider(JsonReader& reader) {
    return read_record_as<Provider>(reader, provider_shape,
                                    [](JsonReader& r, std::size_t field, Provider& p) -> JsonStatus {
                                        switch (field) {
                                            case 0:
                                                return read_value(r, p.id);
                                            case 1:
                                                return read_value(r, p.name);
                                            case 2:
                                                return read_value(r, p.name_zh);
                                            case 3:
                                                return read_value(r, p.homepage);
                                            case 4:
                                                return read_value(r, p.region);
                                            case 5:
                                                return read_value(r, p.api_usable);
                                            case 6:
                                                return read_value(r, p.status);
                                            case 7:
                                                return read_value(r, p.last_verified);
                                            case 8:
                                                return read_value(r, p.summary);
                                            case 9:
                                                return read_value(r, p.api);
                                            case 10:
                                                return read_value(r, p.signup);
                                            case 11:
                                                return read_value(r, p.quotas);
                                            case 12:
                                                return read_value(r, p.overage);
                                            case 13:
                                                return read_value(r, p.onboarding);
                                            case 14:
                                                return read_value(r, p.terms);
                                            default:
                                                return read_value(r, p.tags);
                                        }
                                    });
}

JsonStatus read_value(JsonReader& reader, Provider& out) {
    return assign_result(read_provider(reader), out);
}

JsonResult<Catalog> read_catalog(JsonReader& reader) {
    return read_record_as<Catalog>(reader, catalog_shape,
                                   [](JsonReader& r, std::size_t field, Catalog& c) -> JsonStatus {
                                       switch (field) {
                                           case 0:
                                               return read_value(r, c.version);
                                           case 1:
                                               return read_value(r, c.generated_at);
                                           default:
                                               return read_value(r, c.providers);
                                       }
                                   });
}

std::expected<Catalog, std::string> parse_catalog(std::string_view text) {
    auto catalog = read_json_document(text, [](JsonReader& r) { return read_catalog(r); });
    if (!catalog) {
        return std::unexpected(catalog.error().text());
    }
    return std::move(*catalog);
}

const Provider* find_provider(const Catalog& catalog, std::string_view id) {
    for (const Provider& provider : catalog.providers) {
        if (provider.id == id) {
            return &provider;
        }
    }
    return nullptr;
}

void write_provider(JsonWriter& writer, const Provider& p) {
    writer.begin_object();
    write_field(writer, "id", p.id);
    write_field(writer, "name", p.name);
    write_field(writer, "name_zh", p.name_zh);
    write_field(writer, "homepage", p.homepage);
    write_field(writer, "region", p.region);
    write_field(writer, "api_usable", p.api_usable);
    write_field(writer, "status", p.status);
    write_field(writer, "last_verified", p.last_verified);
    write_field(writer, "summary", p.summary);
    write_field(writer, "api", p.api);
    write_field(writer, "signup", p.signup);
    write_field(writer, "quotas", p.quotas);
    write_field(writer, "overage", p.overage);
    write_field(writer, "onboarding", p.onboarding);
    write_field(writer, "terms", p.terms);
    write_field(writer, "tags", p.tags);
    writer.end_object();
}

void write_value(JsonWriter& writer, const Provider& provider) {
    write_provider(writer, provider);
}

std::string write_catalog(const Catalog& catalog) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    write_field(writer, "version", catalog.version);
    write_field(writer, "generated_at", catalog.generated_at);
    write_field(writer, "providers", catalog.providers);
    writer.end_object();
    return out;
}

}  // namespace qn
