// The --purge option: removing the program's secrets from the credential store instead of starting.
#pragma once

#include <span>

#include "desktop/credentials/secrets.hpp"
#include "desktop/platform/environment.hpp"

namespace qn {

// The command-line option that removes the program's secrets instead of starting it.
inline constexpr std::string_view purge_option = "--purge";

// True when any argument, the program's own path included, is exactly "--purge".
bool has_purge_option(std::span<const char* const> arguments);

// Deletes the key of every account listed in the data folder's accounts.json, in file order, then the
// web-service session token. Deletes no file. Without a data folder (no XDG_DATA_HOME and no HOME) nothing
// is deleted; an unreadable accounts.json deletes only the session token; failed deletions are skipped.
void purge_credentials(const EnvironmentLookup& environment, const Secrets& secrets);

// The same against the process environment and the session's Secret Service.
void purge_credentials();

}  // namespace qn
