#include "desktop/app/background_tasks.hpp"

namespace qn {

void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts) {
    // The model refresh and the quota sweep are not built yet; start-up already calls this at its end.
    (void)state;
    (void)loaded_accounts;
}

}  // namespace qn
