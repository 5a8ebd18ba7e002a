// The provider catalog in memory: each provider's facts, API, quotas, signup, onboarding and terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalog/onboarding.hpp"
#include "core/catalog/provider_api.hpp"

namespace qn {

// One provider of the catalog.
struct Provider {
    std::string id;
    std::string name;
    std::optional<std::string> name_zh;
    std::string homepage;
    std::string region;
    bool api_usable = false;
    std::string status;
    std::string last_verified;
    std::optional<std::string> summary;
    std::optional<Api> api;
    Signup signup;
    std::vector<Quota> quotas;
    std::string overage;
    Onboarding onboarding;
    std::vector<Term> terms;
    std::vector<std::string> tags;

    friend bool operator==(const Provider&, const Provider&) = default;
};

// The provider catalog document. Never changed once read; replaced as a whole.
struct Catalog {
    std::uint32_t version = 0;
    std::optional<std::string> generated_at;  // kept as the text read
    std::vector<Provider> providers;          // in document order

    friend bool operator==(const Catalog&, const Catalog&) = default;
};

}  // namespace qn
