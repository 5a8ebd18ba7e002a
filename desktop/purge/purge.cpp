// Reads the account ids from the data folder's accounts.json, deletes each key, then the session token.
#include "desktop/purge/purge.hpp"

#include <memory>
#include <string>
#include <vector>

#include "core/records/accounts_store.hpp"
#include "desktop/credentials/secret_service_store.hpp"
#include "desktop/platform/data_folder.hpp"

namespace qn {
namespace {

// The `id` of every account in an accounts file, in file order. A file that is missing, cannot be read or
// does not hold a valid account list gives an empty list: the purge then removes only what needs no list.
std::vector<std::string> read_account_ids(const std::filesystem::path& accounts_file) {
    auto accounts = read_accounts_file(accounts_file);
    if (!accounts) return {};
    std::vector<std::string> ids;
    ids.reserve(accounts->size());
    for (auto& account : *accounts) ids.push_back(std::move(account.id));
    return ids;
}

}  // namespace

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
