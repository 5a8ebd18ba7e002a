/*
 * Tests an account by running the model refresh and wording its count as a sentence; a count of 0
 * would still reply success.
 */
#include "desktop/commands/test_account.hpp"

#include "desktop/accounts/refresh_account_models.hpp"

namespace qn {

asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id) {
    const auto count = co_await refresh_account_models(std::move(state), std::move(id));
    if (!count) co_return std::unexpected(count.error());
    co_return ReplyJson("连接正常，可用模型 " + std::to_string(*count) + " 个");
}

}  // namespace qn
