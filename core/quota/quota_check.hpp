// A quota probe's result: the lines a provider reported for a key, or why there are none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/time/utc_time.hpp"

namespace qn {

// One quota line a provider reports for a key.
struct QuotaItem {
    std::string label;
    std::string unit;  // "requests", "tokens", "usd" or "percent"
    double left = 0;
    std::optional<double> limit;
    std::optional<UtcTime> resets_at;
    bool gates_free = false;  // whether the line limits the account's free use

    friend bool operator==(const QuotaItem&, const QuotaItem&) = default;
};

// The outcome of one quota probe: the rows, or why there are none.
struct QuotaCheck {
    UtcTime checked_at;
    std::vector<QuotaItem> items;  // empty when `error` is set
    std::optional<std::string> error;

    friend bool operator==(const QuotaCheck&, const QuotaCheck&) = default;
};

}  // namespace qn
