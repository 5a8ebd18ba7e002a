// The candidate lists of "auto", kept per API style and needs while accounts and directory stay the same.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/gateway/api_style.hpp"
#include "core/gateway/candidate.hpp"
#include "core/gateway/directory_index.hpp"

namespace qn {

using AccountList = std::vector<Account>;

// "auto" resolves to the same ordered candidates for as long as the accounts and the model directory are
// the same snapshots (they are never changed in place, only replaced). This keeps the list of each route
// style and needs for the current pair of snapshots and starts over when a request brings another pair.
// Thread-safe; the lists are made outside the lock.
class AutoCandidates {
public:
    using Make = std::function<std::vector<Candidate>()>;

    // The list for the snapshots, the API style and the needs: kept, or made with `make` and kept.
    [[nodiscard]] CandidateList find_or_make(const std::shared_ptr<const AccountList>& accounts,
                                             const std::shared_ptr<const ModelDirectory>& directory,
                                             ApiStyle style, RequestNeeds needs, const Make& make);

private:
    static constexpr std::size_t kinds = 8;  // API style x tools x image

    std::mutex mutex_;
    std::shared_ptr<const AccountList> accounts_;
    std::shared_ptr<const ModelDirectory> directory_;
    std::array<CandidateList, kinds> lists_;
};

}  // namespace qn
