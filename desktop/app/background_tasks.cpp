#include "desktop/app/background_tasks.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "desktop/app/model_refresh_task.hpp"
#include "desktop/app/quota_sweep.hpp"

namespace qn {

void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts) {
    auto executor = state->executor;
    asio::co_spawn(executor, refresh_all_models_task(state, std::move(loaded_accounts)), asio::detached);
    asio::co_spawn(executor, quota_refresh_loop(std::move(state)), asio::detached);
}

}  // namespace qn
