#include "desktop/app/background_tasks.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "desktop/app/quota_sweep.hpp"

namespace qn {

void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts) {
    // The start-up model-list refresh of `loaded_accounts` joins here once account model lists can be
    // fetched; until then the lists stay as stored.
    (void)loaded_accounts;
    auto executor = state->executor;
    asio::co_spawn(executor, quota_refresh_loop(std::move(state)), asio::detached);
}

}  // namespace qn
