/*
 * Builds a service client from the shared state, then awaits account_send_code with the address
 * and language moved into the call.
 */
#include "desktop/commands/account_send_code.hpp"

#include "desktop/online/session_commands.hpp"

namespace qn {

asio::awaitable<CommandResult> account_send_code_command(std::shared_ptr<AppState> state, std::string email, std::string lang) {
    const ServiceClient service(state->endpoints.service_base, *state->secrets);
    co_return co_await account_send_code(service, std::move(email), std::move(lang));
}

}  // namespace qn
