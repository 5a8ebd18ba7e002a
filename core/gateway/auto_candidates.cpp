// Looked up under the lock, made outside it; a new pair of snapshots drops the lists of the old pair.
#include "core/gateway/auto_candidates.hpp"

namespace qn {

CandidateList AutoCandidates::find_or_make(const std::shared_ptr<const AccountList>& accounts,
                                           const std::shared_ptr<const ModelDirectory>& directory,
                                           ApiStyle style, RequestNeeds needs, const Make& make) {
    const std::size_t kind =
        (style == ApiStyle::anthropic ? 4u : 0u) | (needs.tools ? 2u : 0u) | (needs.image ? 1u : 0u);
    {
        std::lock_guard lock(mutex_);
        if (accounts_ == accounts && directory_ == directory && lists_[kind]) return lists_[kind];
    }
    auto made = std::make_shared<const std::vector<Candidate>>(make());
    std::lock_guard lock(mutex_);
    if (accounts_ != accounts || directory_ != directory) {
        // Another pair of snapshots: what was kept belongs to the old one. (Should a request still holding
        // an older pair come last, the next request with the current pair makes its list again.)
        accounts_ = accounts;
        directory_ = directory;
        lists_ = {};
    }
    lists_[kind] = made;
    return made;
}

}  // namespace qn
