#pragma once

#include <memory>
#include <vector>

#include "core/records/account.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Launches the program's detached background work over the state: the model-list refresh of the accounts
// loaded at start-up and the periodic quota sweep.
void start_background_tasks(std::shared_ptr<AppState> state, std::vector<Account> loaded_accounts);

}  // namespace qn
