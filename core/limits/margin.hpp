// An account's margin, the share of each published quota it may use, and the range it is held to.
#pragma once

#include <algorithm>

namespace qn {

// An account's margin: the share of a published quota it may use, from 5 % to all of it.
inline constexpr double lowest_margin = 0.05;
inline constexpr double highest_margin = 1.0;

// The margin held to its range; one that is not a number counts as the lowest.
[[nodiscard]] constexpr double clamp_margin(double margin) {
    return !(margin >= lowest_margin) ? lowest_margin : std::min(margin, highest_margin);
}

}  // namespace qn
