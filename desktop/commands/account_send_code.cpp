#include "desktop/commands/account_send_code.hpp"

namespace qn {

asio::awaitable<CommandResult> account_send_code_command(std::shared_ptr<AppState> state, std::string email, std::string lang) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)email;
    (void)lang;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
