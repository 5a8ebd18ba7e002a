// Checks each entry's limits before the store is asked, and words the store's refusals for the user.
#include "desktop/credentials/secrets.hpp"

#include <string>

#include "core/text/utf8_lossy.hpp"
#include "desktop/credentials/wiped_text.hpp"

namespace qn {
namespace {

constexpr std::string_view store_failure_prefix = "写入系统钥匙串失败：";

std::string limit_text(std::string_view attribute, std::size_t limit) {
    return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
           std::to_string(limit) + " chars";
}

// The user name and the target name it makes with the service; the secret is checked separately.
std::expected<void, std::string> check_entry(std::string_view user) {
    // The size is counted in bytes, so a name of 513 bytes passes and one of 514 is refused.
    if (user.size() > max_secret_user_bytes)
        return std::unexpected(limit_text("user", max_secret_user_bytes));
    // With the 14-byte service name, the longest user name let through above makes 513 + 1 + 14 =
    // 528 bytes.
    if (user.size() + 1 + secret_service_name.size() > max_secret_target_bytes) {
        return std::unexpected(limit_text("target", max_secret_target_bytes));
    }
    return {};
}

}  // namespace

std::string credential_error_text(const CredentialError& error) {
    switch (error.kind) {
        case CredentialError::Kind::not_found: return "No matching entry found in secure storage";
        case CredentialError::Kind::unavailable:
            return "Couldn't access platform secure storage: " + error.message;
        // Leaves the switch for the general wording below, which thus also answers a kind that no
        // case names.
        case CredentialError::Kind::failure: break;
    }
    return "Platform secure storage failure: " + error.message;
}

// The store must not be null, as the methods dereference it unchecked.
Secrets::Secrets(std::shared_ptr<CredentialStore> store) : store_(std::move(store)) {}

std::expected<void, std::string> Secrets::store_secret(std::string_view user, std::string_view secret) const {
    auto fail = [](std::string reason) {
        return std::unexpected(std::string(store_failure_prefix) + reason);
    };
    if (auto entry = check_entry(user); !entry) return fail(entry.error());
    // Yields no count when the secret is not valid UTF-8, so such text is refused before the store
    // sees it.
    auto units = utf16_length(secret);
    if (!units)
        return fail(credential_error_text({CredentialError::Kind::failure, "the secret is not UTF-8 text"}));
    // Each UTF-16 unit takes two bytes: 1280 units make exactly 2560 and pass, 1281 make 2562 and
    // fail. A character outside the basic plane counts as two units.
    if (*units * 2 > max_secret_utf16_bytes)
        return fail(limit_text("password encoded as UTF-16", max_secret_utf16_bytes));
    auto written = store_->write(secret_service_name, user, secret);
    if (!written) return fail(credential_error_text(written.error()));
    return {};
}

std::optional<std::string> Secrets::read_secret(std::string_view user) const {
    // store_secret refuses such a name too, so the store need not be asked.
    if (!check_entry(user)) return std::nullopt;
    auto secret = store_->read(secret_service_name, user);
    if (!secret) return std::nullopt;
    if (!is_valid_utf8(*secret)) {
        // Destroying a string does not clear its bytes, so the rejected secret is zeroed first.
        wipe(*secret);
        return std::nullopt;
    }
    // Hands the text over without a deliberate second copy; wiping it is now up to the caller.
    return std::move(*secret);
}

void Secrets::delete_secret(std::string_view user) const {
    if (!check_entry(user)) return;
    (void)store_->erase(secret_service_name, user);  // nothing to do about a failure (see the header)
}

}  // namespace qn
