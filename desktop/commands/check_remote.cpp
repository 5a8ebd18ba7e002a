#include "desktop/commands/check_remote.hpp"

#include "core/quota/quota_check_json.hpp"
#include "core/quota/quota_probe.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

asio::awaitable<CommandResult> check_remote_command(std::shared_ptr<AppState> state, std::string id) {
    // Nothing to probe (unknown account, no quota address, unknown reply shape, no key) replies null; a
    // failed probe is a result with its error and is replied as such.
    const auto check = co_await fetch_account_quota(state->gateway, std::move(id));
    if (!check) co_return ReplyJson();
    std::string text;
    write_quota_check(text, *check);
    co_return reply_from_text(text);
}

}  // namespace qn
