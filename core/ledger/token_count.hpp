// The range of token counts the ledger stores, so that its sums cannot overflow.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qn {

// The largest token count the ledger stores for one row and side. Far above any real answer, and small
// enough that sums over millions of rows stay within SQLite's 64-bit integers.
inline constexpr std::int64_t max_token_count = std::int64_t{1} << 40;

// Brings an upstream-reported count into 0..max_token_count.
[[nodiscard]] constexpr std::int64_t clamp_token_count(std::int64_t count) {
    return std::clamp<std::int64_t>(count, 0, max_token_count);
}

}  // namespace qn
