// The work behind the web-service commands: sign-in by mailed code or GitHub, the session, submissions.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The bodies of the commands of the product's web service: each reaches it through a ServiceClient made for
// the call.

// `account_status`: the web-service session: available, github, user.
asio::awaitable<CommandResult> account_status_command(std::shared_ptr<AppState> state);
// `account_send_code`: asks the web service to mail a sign-in code.
asio::awaitable<CommandResult> account_send_code_command(std::shared_ptr<AppState> state, std::string email,
                                                         std::string lang);
// `account_verify`: signs in with a mailed code.
asio::awaitable<CommandResult> account_verify_command(std::shared_ptr<AppState> state, std::string email,
                                                      std::string code);
// `account_github`: signs in through GitHub in the browser.
asio::awaitable<CommandResult> account_github_command(std::shared_ptr<AppState> state);
// `account_logout`: forgets the web-service session.
asio::awaitable<CommandResult> account_logout_command(std::shared_ptr<AppState> state);

// `submit_entry`: submits a catalog entry to the web service.
asio::awaitable<CommandResult> submit_entry_command(std::shared_ptr<AppState> state, nlohmann::json entry);
// `my_submissions`: the user's submissions, as the web service answers.
asio::awaitable<CommandResult> my_submissions_command(std::shared_ptr<AppState> state);

}  // namespace qn
