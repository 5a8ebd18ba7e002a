// The --purge option: removing the program's secrets from the credential store instead of starting.
#pragma once

#include "desktop/credentials/secrets.hpp"
#include "desktop/platform/data_folder.hpp"

namespace qn {

// Deletes the key of every account listed in the data folder's accounts.json, in file order, then the
// web-service session token. Deletes no file. Without a data folder (no XDG_DATA_HOME and no HOME) nothing
// is deleted; an unreadable accounts.json deletes only the session token; failed deletions are skipped.
void purge_credentials(const EnvironmentLookup& environment, const Secrets& secrets);

// The same against the process environment and the session's Secret Service.
void purge_credentials();

}  // namespace qn
