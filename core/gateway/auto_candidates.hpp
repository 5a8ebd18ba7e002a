#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/gateway/candidate.hpp"
#include "core/gateway/directory_index.hpp"

namespace qn {

using AccountList = std::vector<Account>;

// "auto" resolves to the same ordered candidates for as long as the accounts and the model directory are
// the same snapshots (they are never changed in place, only replaced). This keeps the list of each route
// kind and needs for the current pair of snapshots and starts over when a request brings another pair.
// Thread-safe; the lists are made outside the lock.
class AutoCandidates {
public:
    using Make = std::function<std::vector<Candidate>()>;

    // The list for the snapshots, the route kind and the needs: kept, or made with `make` and kept.
    [[nodiscard]] CandidateList find_or_make(const std::shared_ptr<const AccountList>& accounts,
                                             const std::shared_ptr<const ModelDirectory>& directory, bool anthropic,
                                             RequestNeeds needs, const Make& make);

private:
    static constexpr std::size_t kinds = 8;  // route kind x tools x image

    std::mutex mutex_;
    std::shared_ptr<const AccountList> accounts_;
    std::shared_ptr<const ModelDirectory> directory_;
    std::array<CandidateList, kinds> lists_;
};

}  // namespace qn
