// The credential store on the desktop's Secret Service, through libsecret, as generic-password entries.
#pragma once

#include "desktop/credentials/credential_store.hpp"

namespace qn {

// The Secret Service of the desktop session (GNOME Keyring, KWallet and others), reached through libsecret.
// Entries follow the generic-password convention other tools share: schema "org.freedesktop.Secret.Generic"
// with the attributes `service` and `username`, labelled "user.service", so that
// `secret-tool lookup service SERVICE username USER` finds them, and entries written that way are found
// here. Reads never ask the user to unlock a keyring: a locked entry reads as unavailable.
class SecretServiceStore final : public CredentialStore {
public:
    std::expected<void, CredentialError> write(std::string_view service, std::string_view user,
                                               std::string_view secret) override;
    std::expected<std::string, CredentialError> read(std::string_view service,
                                                     std::string_view user) override;
    std::expected<void, CredentialError> erase(std::string_view service, std::string_view user) override;
};

}  // namespace qn
