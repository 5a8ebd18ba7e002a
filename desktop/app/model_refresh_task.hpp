#pragma once

#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/account.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Refreshes the model list of every account of `accounts` (the list as start-up loaded it, enabled or not),
// in order, one request at a time; every failure, a removed account's included, is passed over.
boost::asio::awaitable<void> refresh_all_models_task(std::shared_ptr<AppState> state,
                                                     std::vector<Account> accounts);

}  // namespace qn
