// Deriving an account's local limits from the free quotas its provider publishes, and comparing limit lists.
#pragma once

#include <span>
#include <vector>

#include "core/catalog/provider_api.hpp"
#include "core/records/limit.hpp"

namespace qn {

// The local limits of an account from its provider's published quotas, each capped at `margin` of the amount
// (the margin clamped to 0.05..1, every cap at least 1). Quotas of unknown units or periods, or without a
// positive amount, give nothing; of several quotas with the same unit and window only the smallest amount
// stays, at the place of the first. Never fails.
[[nodiscard]] std::vector<Limit> limits_from_quotas(std::span<const Quota> quotas, double margin);

// Whether two limit lists hold the same limits in the same order: unit, cap, amount (numerically), window
// and label.
[[nodiscard]] bool limits_equal(std::span<const Limit> a, std::span<const Limit> b);

}  // namespace qn
