/*
 * Loads the accounts through read_accounts_file and moves the ids out of that temporary list; a
 * read error becomes an empty result, which callers cannot tell from an empty account list.
 */
#include "desktop/purge/account_ids.hpp"

#include "core/records/accounts_store.hpp"

namespace qn {

std::vector<std::string> read_account_ids(const std::filesystem::path& accounts_file) {
    auto accounts = read_accounts_file(accounts_file);
    if (!accounts) return {};
    std::vector<std::string> ids;
    ids.reserve(accounts->size());
    for (auto& account : *accounts) ids.push_back(std::move(account.id));
    return ids;
}

}  // namespace qn
