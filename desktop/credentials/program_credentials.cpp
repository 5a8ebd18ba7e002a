/*
 * Builds the credential store by wrapping the Secret Service store in a remembering one, which
 * starts the given watch on its first use.
 */
#include "desktop/credentials/program_credentials.hpp"

#include "desktop/credentials/remembering_store.hpp"
#include "desktop/credentials/secret_service_store.hpp"
#include "desktop/credentials/secret_service_watch.hpp"

namespace qn {

std::shared_ptr<CredentialStore> program_credentials() {
    return std::make_shared<RememberingStore>(std::make_shared<SecretServiceStore>(),
                                              start_secret_service_watch);
}

}  // namespace qn
