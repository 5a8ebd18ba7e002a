// Everything under one mutex; a generation counter tells an answer taken before a change from a fresh one.
#include "desktop/credentials/kept_secrets.hpp"

namespace qn {

std::optional<std::string> KeptSecrets::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    // A copy made under the lock, because another thread may erase the entry once the lock is
    // released.
    return std::string(found->second.view());
}

KeptSecrets::Ticket KeptSecrets::ticket() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void KeptSecrets::keep(Ticket ticket, std::string_view name, std::string_view secret) {
    std::lock_guard lock(mutex_);
    // With ticket 4 taken and one forget since, the generation is 5 and the secret is not kept.
    if (ticket != generation_) return;
    // emplace leaves an existing entry as it is, so the old one has to go first.
    if (const auto found = values_.find(name); found != values_.end()) values_.erase(found);
    values_.emplace(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(secret));
}

void KeptSecrets::forget(std::string_view name) {
    std::lock_guard lock(mutex_);
    // Moves on even when the name is not held: a read under way may be about to keep the old
    // secret.
    ++generation_;
    if (const auto found = values_.find(name); found != values_.end()) values_.erase(found);
}

void KeptSecrets::forget_all() {
    std::lock_guard lock(mutex_);
    ++generation_;
    values_.clear();
}

std::size_t KeptSecrets::size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
}

}  // namespace qn
