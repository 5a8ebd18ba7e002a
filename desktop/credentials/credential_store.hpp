// The platform credential store as the program sees it: one secret per service and user, and its refusals.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// Why the platform store refused an operation.
struct CredentialError {
    enum class Kind {
        not_found,    // no entry for that service and user
        unavailable,  // the store cannot be reached or is locked
        failure,      // any other refusal
    };
    Kind kind = Kind::failure;
    std::string message;  // the platform's own wording; never holds a secret
};

// The platform's credential store: one secret text per (service, user). Implementations may be called from
// several threads at once; one that keeps secrets in memory keeps them true to the store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Creates or replaces the entry.
    virtual std::expected<void, CredentialError> write(std::string_view service, std::string_view user,
                                                       std::string_view secret) = 0;
    // The stored secret, exactly as stored (any bytes), or the reason there is none.
    virtual std::expected<std::string, CredentialError> read(std::string_view service,
                                                             std::string_view user) = 0;
    // Removes the entry; not_found when there was none.
    virtual std::expected<void, CredentialError> erase(std::string_view service, std::string_view user) = 0;
};

}  // namespace qn
