/*
 * Builds a web service client from the state and awaits the submissions call, the client living in
 * the coroutine meanwhile.
 */
#include "desktop/commands/my_submissions.hpp"

#include "desktop/online/submission_commands.hpp"

namespace qn {

asio::awaitable<CommandResult> my_submissions_command(std::shared_ptr<AppState> state) {
    const ServiceClient service(state->endpoints.service_base, *state->secrets);
    co_return co_await my_submissions(service);
}

}  // namespace qn
