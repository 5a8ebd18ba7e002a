#include "desktop/commands/account_verify.hpp"

namespace qn {

asio::awaitable<CommandResult> account_verify_command(std::shared_ptr<AppState> state, std::string email, std::string code) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)email;
    (void)code;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
