/*
 * Awaits the account's model refresh and turns its count into a JSON number; a failure is passed
 * on unchanged.
 */
#include "desktop/commands/refresh_models.hpp"

#include "desktop/accounts/refresh_account_models.hpp"

namespace qn {

asio::awaitable<CommandResult> refresh_models_command(std::shared_ptr<AppState> state, std::string id) {
    const auto count = co_await refresh_account_models(std::move(state), std::move(id));
    if (!count) co_return std::unexpected(count.error());
    co_return ReplyJson(*count);
}

}  // namespace qn
