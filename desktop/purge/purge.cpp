// Reads the account ids from the data folder's accounts.json, deletes each key, then the session token.
#include "desktop/purge/purge.hpp"

#include <algorithm>
#include <memory>

#include "desktop/credentials/secret_service_store.hpp"
#include "desktop/platform/data_folder.hpp"
#include "desktop/purge/account_ids.hpp"

namespace qn {

bool has_purge_option(std::span<const char* const> arguments) {
    return std::ranges::any_of(arguments, [](const char* argument) {
        return argument != nullptr && std::string_view(argument) == purge_option;
    });
}

void purge_credentials(const EnvironmentLookup& environment, const Secrets& secrets) {
    auto folder = resolve_data_folder(environment);
    if (!folder) return;
    for (const auto& id : read_account_ids(*folder / "accounts.json")) secrets.delete_secret(id);
    secrets.delete_secret(session_secret_user);
}

void purge_credentials() {
    purge_credentials(process_environment(), Secrets(std::make_shared<SecretServiceStore>()));
}

}  // namespace qn
