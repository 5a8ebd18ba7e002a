#include "desktop/commands/get_catalog.hpp"

namespace qn {

asio::awaitable<CommandResult> get_catalog_command(std::shared_ptr<AppState> state, bool refresh) {
    // Not built yet: the command answers with a clear text instead of a wrong value.
    (void)state;
    (void)refresh;
    co_return std::unexpected(std::string("此功能尚未接入"));
}

}  // namespace qn
