// The model directory: which providers offer each model free or within a quota, best models first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qn {

// One provider's offer of a model.
struct Offer {
    std::string provider;  // the provider's catalog id
    std::string model;     // the model's name at that provider (the upstream model name)
    bool free = false;     // true for access "free", false for access "quota"

    friend bool operator==(const Offer&, const Offer&) = default;
};

// One model of the directory, with its free and quota offers (free ones first, never empty).
struct ModelEntry {
    std::string id;
    std::string name;  // the id when the document gives none
    std::vector<Offer> offers;
    double quality = 0;  // higher is better
    bool tools = false;
    bool image = false;

    friend bool operator==(const ModelEntry&, const ModelEntry&) = default;
};

// The models of a model-directory document that somebody offers free or within a quota, highest quality first
// (equal qualities in document order). Never fails: whatever does not fit is left out.
[[nodiscard]] std::vector<ModelEntry> parse_model_directory(const nlohmann::json& document);

// One element of `models`, or nothing when it has no id text or no free or quota offer.
[[nodiscard]] std::optional<ModelEntry> parse_model_entry(const nlohmann::json& model);

// One element of `offers`, or nothing unless its access is "free" or "quota" and it names provider and model.
[[nodiscard]] std::optional<Offer> parse_offer(const nlohmann::json& offer);

}  // namespace qn
