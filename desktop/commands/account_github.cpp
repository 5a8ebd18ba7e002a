/*
 * Builds a service client from the shared state and keeps it in the coroutine frame until
 * account_github finishes.
 */
#include "desktop/commands/account_github.hpp"

#include "desktop/online/session_commands.hpp"

namespace qn {

asio::awaitable<CommandResult> account_github_command(std::shared_ptr<AppState> state) {
    const ServiceClient service(state->endpoints.service_base, *state->secrets);
    co_return co_await account_github(service, *state->opener);
}

}  // namespace qn
