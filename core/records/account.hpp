// The account record (one key of the user at one catalog provider) and which models its suffix lets it serve.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/limit.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

// One API key of the user at one catalog provider. The key itself never lives here: it stays in the
// credential store under `id`.
struct Account {
    std::string id;
    std::string provider_id;
    std::string label;
    std::string base_url;
    bool enabled = true;
    double margin = 0.9;  // usable fraction of each published quota
    std::vector<Limit> limits;
    UtcTime added_at;
    std::optional<std::string> anthropic_base_url;
    std::optional<std::string> model_suffix;
    std::vector<std::string> models;
    std::vector<std::string> quota_headers;
    std::optional<std::string> quota_api;

    friend bool operator==(const Account&, const Account&) = default;
};

// Whether the account may serve `model_id`: always without a model suffix, else when the id ends with it.
[[nodiscard]] inline bool accepts_model(const Account& account, std::string_view model_id) {
    return !account.model_suffix || model_id.ends_with(*account.model_suffix);
}

}  // namespace qn
