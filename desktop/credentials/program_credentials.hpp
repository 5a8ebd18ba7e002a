#pragma once

#include <memory>

#include "desktop/credentials/credential_store.hpp"

namespace qn {

// The credential store the program runs with: the Secret Service, with the secrets it has read or written
// kept in memory for as long as the service's change signals are heard.
std::shared_ptr<CredentialStore> program_credentials();

}  // namespace qn
