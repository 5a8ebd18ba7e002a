#include "desktop/commands/submit_entry.hpp"

namespace qn {

asio::awaitable<CommandResult> submit_entry_command(std::shared_ptr<AppState> state, nlohmann::json entry) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)entry;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
