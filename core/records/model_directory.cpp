// Lenient reading of the directory document: any model or offer that does not fit is left out.
#include "core/records/model_directory.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qn {
namespace {

// The member `key` of an object, or nothing when the value is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    // The result points into the document itself, so it is good only while that document lives
    // unchanged.
    return it == object.end() ? nullptr : &*it;
}

// Null stands for a missing member, a member that is not a string and a parent that is not an
// object, so callers need a single test. Nothing is copied here.
const std::string* text_member(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const nlohmann::json* array_member(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

}  // namespace

std::optional<Offer> parse_offer(const nlohmann::json& offer) {
    const std::string* access = text_member(offer, "access");
    // The match is exact: "Free", "paid" or a missing access drops the offer.
    if (!access || (*access != "free" && *access != "quota")) {
        return std::nullopt;
    }
    const std::string* provider = text_member(offer, "provider");
    const std::string* model = text_member(offer, "model");
    if (!provider || !model) {
        return std::nullopt;
    }
    // The strings are copied here, so the offer no longer depends on the document. The check above
    // left two access words, so anything but "free" is "quota".
    return Offer{*provider, *model, *access == "free"};
}

std::optional<ModelEntry> parse_model_entry(const nlohmann::json& model) {
    ModelEntry entry;
    if (const nlohmann::json* offers = array_member(model, "offers")) {
        for (const nlohmann::json& element : *offers) {
            if (auto offer = parse_offer(element)) {
                entry.offers.push_back(std::move(*offer));
            }
        }
    }
    // A missing list, a value that is not an array and a list whose offers were all rejected end
    // here alike.
    if (entry.offers.empty()) {
        return std::nullopt;
    }
    // Stable, so document order survives within each group: quota A, free B, quota C, free D
    // becomes B, D, A, C.
    std::stable_partition(entry.offers.begin(), entry.offers.end(), [](const Offer& o) { return o.free; });

    const std::string* id = text_member(model, "id");
    if (!id) {
        return std::nullopt;
    }
    entry.id = *id;
    const std::string* name = text_member(model, "name");
    entry.name = name ? *name : *id;
    // Quality, tools and modalities are optional: one of the wrong type leaves the default and
    // does not drop the model.
    if (const nlohmann::json* quality = member(model, "quality"); quality && quality->is_number()) {
        entry.quality = quality->get<double>();
    }
    if (const nlohmann::json* tools = member(model, "tools"); tools && tools->is_boolean()) {
        entry.tools = tools->get<bool>();
    }
    if (const nlohmann::json* modalities = array_member(model, "input_modalities")) {
        entry.image = std::any_of(modalities->begin(), modalities->end(), [](const nlohmann::json& m) {
            // The type test must come first, because get_ref throws when the element is not a
            // string.
            return m.is_string() && m.get_ref<const std::string&>() == "image";
        });
    }
    return entry;
}

std::vector<ModelEntry> parse_model_directory(const nlohmann::json& document) {
    std::vector<ModelEntry> entries;
    if (const nlohmann::json* models = array_member(document, "models")) {
        for (const nlohmann::json& element : *models) {
            if (auto entry = parse_model_entry(element)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    // The comparison must stay strict, as the sort requires; qualities 70, 90, 70 come out as 90,
    // then the two 70s as they stood.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ModelEntry& a, const ModelEntry& b) { return a.quality > b.quality; });
    return entries;
}

}  // namespace qn
