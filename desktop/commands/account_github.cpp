#include "desktop/commands/account_github.hpp"

namespace qn {

asio::awaitable<CommandResult> account_github_command(std::shared_ptr<AppState> state) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
