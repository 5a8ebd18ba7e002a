#include "desktop/commands/add_account.hpp"

namespace qn {

asio::awaitable<CommandResult> add_account_command(std::shared_ptr<AppState> state, std::string provider_id, std::string key, std::optional<std::string> base_url) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)provider_id;
    (void)key;
    (void)base_url;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
