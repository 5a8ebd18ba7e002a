// A credential store that remembers what it read and wrote while the real store's changes can be heard.
#pragma once

#include <memory>
#include <mutex>

#include "desktop/credentials/change_watch.hpp"
#include "desktop/credentials/credential_store.hpp"
#include "desktop/credentials/kept_secrets.hpp"

namespace qn {

// A credential store that keeps in memory the secrets read from or written to another store, so that the
// gateway, which reads an account's key for every request, asks the store once. What is kept stays true:
// the program's own writes and deletes update it, and every change the store announces drops it all, so an
// edit made with another tool or a keyring being locked is seen by the next read. While the store's
// announcements cannot be heard (the watch could not start, or stopped), nothing is kept and every read
// asks the store. The watch starts with the first use. Thread-safe.
class RememberingStore final : public CredentialStore {
public:
    RememberingStore(std::shared_ptr<CredentialStore> store, StartChangeWatch start_watch);
    ~RememberingStore() override;

    std::expected<void, CredentialError> write(std::string_view service, std::string_view user,
                                               std::string_view secret) override;
    std::expected<std::string, CredentialError> read(std::string_view service,
                                                     std::string_view user) override;
    std::expected<void, CredentialError> erase(std::string_view service, std::string_view user) override;

    // How many secrets are held in memory now (for tests).
    [[nodiscard]] std::size_t kept_count() const { return kept_.size(); }

private:
    // Whether what is kept can be trusted: the watch runs and hears the store.
    bool listening();

    std::shared_ptr<CredentialStore> store_;
    StartChangeWatch start_watch_;
    KeptSecrets kept_;
    std::once_flag watch_started_;
    std::unique_ptr<ChangeWatch> watch_;  // declared after kept_: stops before kept_ goes away
};

}  // namespace qn
