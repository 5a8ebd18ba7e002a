/*
 * Builds a web service client from the state and awaits the submission, handing the entry on
 * without checking it here.
 */
#include "desktop/commands/submit_entry.hpp"

#include "desktop/online/submission_commands.hpp"

namespace qn {

asio::awaitable<CommandResult> submit_entry_command(std::shared_ptr<AppState> state, nlohmann::json entry) {
    const ServiceClient service(state->endpoints.service_base, *state->secrets);
    co_return co_await submit_entry(service, std::move(entry));
}

}  // namespace qn
