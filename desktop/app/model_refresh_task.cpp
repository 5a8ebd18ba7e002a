/*
 * Walks the start-up accounts in order, awaiting each model-list refresh before starting the next
 * and discarding its result, so one failure stops nothing.
 */
#include "desktop/app/model_refresh_task.hpp"

#include "desktop/accounts/refresh_account_models.hpp"

namespace qn {

boost::asio::awaitable<void> refresh_all_models_task(std::shared_ptr<AppState> state,
                                                     std::vector<Account> accounts) {
    for (auto& account : accounts) {
        (void)co_await refresh_account_models(state, std::move(account.id));
    }
}

}  // namespace qn
