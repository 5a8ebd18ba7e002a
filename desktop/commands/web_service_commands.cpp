// The web service's commands: sign-in and session, and catalog submissions.
#include "desktop/commands/web_service_commands.hpp"

#include "desktop/online/service_commands.hpp"

namespace qn {

namespace {

// Each command makes its own client, so commands running at once share none. The secrets pointer
// is dereferenced here and must be set by then.
ServiceClient service_of(const AppState& state) {
    return ServiceClient(state.endpoints.service_base, *state.secrets);
}

}  // namespace

// The state is taken by value, so the coroutine keeps its share until the service has answered.
asio::awaitable<CommandResult> account_status_command(std::shared_ptr<AppState> state) {
    const auto service = service_of(*state);
    // Awaited here rather than handed back unawaited: the client is a local of this coroutine and
    // must outlive the call that uses it.
    co_return co_await account_status(service);
}

// The strings are taken by value because the caller's own may be gone once the coroutine is
// suspended.
asio::awaitable<CommandResult> account_send_code_command(std::shared_ptr<AppState> state, std::string email,
                                                         std::string lang) {
    const auto service = service_of(*state);
    co_return co_await account_send_code(service, std::move(email), std::move(lang));
}

asio::awaitable<CommandResult> account_verify_command(std::shared_ptr<AppState> state, std::string email,
                                                      std::string code) {
    const auto service = service_of(*state);
    co_return co_await account_verify(service, std::move(email), std::move(code));
}

asio::awaitable<CommandResult> account_github_command(std::shared_ptr<AppState> state) {
    const auto service = service_of(*state);
    // Sign-in also needs the URL opener, which is borrowed from the state for the length of the
    // call.
    co_return co_await account_github(service, *state->opener);
}

asio::awaitable<CommandResult> account_logout_command(std::shared_ptr<AppState> state) {
    const auto service = service_of(*state);
    co_return co_await account_logout(service);
}

asio::awaitable<CommandResult> submit_entry_command(std::shared_ptr<AppState> state, nlohmann::json entry) {
    const auto service = service_of(*state);
    // The entry is moved on as it came, so it must not be read after this.
    co_return co_await submit_entry(service, std::move(entry));
}

asio::awaitable<CommandResult> my_submissions_command(std::shared_ptr<AppState> state) {
    const auto service = service_of(*state);
    co_return co_await my_submissions(service);
}

}  // namespace qn
