#include "desktop/commands/test_account.hpp"

namespace qn {

asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)id;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
