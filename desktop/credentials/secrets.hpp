// The program's only way to its secrets in the credential store: limits checked, errors worded for the user.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/account_id.hpp"
#include "desktop/credentials/credential_store.hpp"

namespace qn {

// Every secret of the program lives under this one service name.
inline constexpr std::string_view secret_service_name = "quenlor-zodidi";
// The user name of the web-service session token; account creation refuses it as an id.
inline constexpr std::string_view session_secret_user = reserved_credential_user;

// Limits every entry must keep, whichever store holds it, so that an entry is portable between platforms.
inline constexpr std::size_t max_secret_user_bytes = 513;
inline constexpr std::size_t max_secret_target_bytes = 32767;
inline constexpr std::size_t max_secret_utf16_bytes = 2560;

// The program's only access to its secrets (account keys under the account id, the session token under
// session_secret_user): the service is fixed, the limits are checked before the store is asked, and
// failures are worded for the user. Secrets never appear in an error text.
class Secrets {
public:
    explicit Secrets(std::shared_ptr<CredentialStore> store);

    // Stores or replaces the secret. Error: "写入系统钥匙串失败：" and the reason.
    std::expected<void, std::string> store_secret(std::string_view user, std::string_view secret) const;
    // The secret, or nothing when there is none, the store cannot be read or the entry is not UTF-8 text.
    std::optional<std::string> read_secret(std::string_view user) const;
    // Removes the entry; every failure, a missing entry included, is ignored.
    void delete_secret(std::string_view user) const;

private:
    std::shared_ptr<CredentialStore> store_;
};

// The text of a store error, as store_secret reports it after its prefix.
std::string credential_error_text(const CredentialError& error);

}  // namespace qn
