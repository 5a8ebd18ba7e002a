/*
 * Builds a service client from the shared state, then awaits account_verify with the address and
 * code moved into it.
 */
#include "desktop/commands/account_verify.hpp"

#include "desktop/online/session_commands.hpp"

namespace qn {

asio::awaitable<CommandResult> account_verify_command(std::shared_ptr<AppState> state, std::string email, std::string code) {
    const ServiceClient service(state->endpoints.service_base, *state->secrets);
    co_return co_await account_verify(service, std::move(email), std::move(code));
}

}  // namespace qn
