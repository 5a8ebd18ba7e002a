#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `my_submissions` command. The user's submissions, as the web service answers.
asio::awaitable<CommandResult> my_submissions_command(std::shared_ptr<AppState> state);

}  // namespace qn
