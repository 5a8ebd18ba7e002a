// Secrets are kept by service and user; the watch starts on first use and empties the memory at each change.
#include "desktop/credentials/remembering_store.hpp"

#include <string>
#include <utility>

namespace qn {

namespace {

// Entry names cannot hold NUL (the store refuses them before anything is kept), so this joins them
// without ambiguity.
std::string entry_name(std::string_view service, std::string_view user) {
    std::string name;
    name.reserve(service.size() + 1 + user.size());
    name.append(service).push_back('\0');
    name.append(user);
    return name;
}

}  // namespace

RememberingStore::RememberingStore(std::shared_ptr<CredentialStore> store, StartChangeWatch start_watch)
    : store_(std::move(store)), start_watch_(std::move(start_watch)) {}

RememberingStore::~RememberingStore() {
    watch_.reset();
}

bool RememberingStore::listening() {
    std::call_once(watch_started_, [this] {
        if (start_watch_) watch_ = start_watch_([this] { kept_.forget_all(); });
    });
    if (watch_ && watch_->listening()) return true;
    // What was kept while the watch still heard the store may be stale by now.
    if (kept_.size() > 0) kept_.forget_all();
    return false;
}

std::expected<void, CredentialError> RememberingStore::write(std::string_view service, std::string_view user,
                                                             std::string_view secret) {
    const bool remember = listening();
    const auto ticket = kept_.ticket();
    auto written = store_->write(service, user, secret);
    const std::string name = entry_name(service, user);
    if (!written) {
        kept_.forget(name);  // the store may or may not hold the new secret now
    } else if (remember) {
        kept_.keep(ticket, name, secret);
    }
    return written;
}

std::expected<std::string, CredentialError> RememberingStore::read(std::string_view service,
                                                                   std::string_view user) {
    const bool remember = listening();
    const std::string name = entry_name(service, user);
    if (remember) {
        if (auto kept = kept_.find(name)) return std::move(*kept);
    }
    const auto ticket = kept_.ticket();
    auto secret = store_->read(service, user);
    if (secret && remember) kept_.keep(ticket, name, *secret);
    return secret;
}

std::expected<void, CredentialError> RememberingStore::erase(std::string_view service,
                                                             std::string_view user) {
    auto erased = store_->erase(service, user);
    kept_.forget(entry_name(service, user));
    return erased;
}

}  // namespace qn
