// The command table: each command's name, the thread it runs on, and the body that reads its arguments.
#include "desktop/commands/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "desktop/app/gateway_control.hpp"
#include "desktop/commands/account_commands.hpp"
#include "desktop/commands/command_args.hpp"
#include "desktop/commands/model_commands.hpp"
#include "desktop/commands/settings_commands.hpp"
#include "desktop/commands/shell_commands.hpp"
#include "desktop/commands/usage_commands.hpp"
#include "desktop/commands/web_service_commands.hpp"

namespace qn {

namespace {

using LocalBody = CommandResult (*)(AppState&, const CommandArgs&);
using RuntimeBody = asio::awaitable<CommandResult> (*)(std::shared_ptr<AppState>, CommandArgs);

// Each body reads its arguments and hands them to its command; a missing or mistyped one is the reply.

CommandResult local_app_info(AppState&, const CommandArgs&) {
    return app_info();
}
// gateway_info gathers the data from the state and gateway_info_json turns it into the reply.
CommandResult local_gateway_info(AppState& state, const CommandArgs&) {
    return gateway_info_json(gateway_info(state));
}
// An absent or null key goes on as an empty optional, distinct from an empty string; only another
// kind, such as a number, is refused here.
CommandResult local_set_api_key(AppState& state, const CommandArgs& args) {
    const auto key = args.optional_text("key");
    if (!key) return std::unexpected(key.error());
    return set_api_key(state, *key);
}
CommandResult local_list_accounts(AppState& state, const CommandArgs&) {
    return list_accounts(state);
}
CommandResult local_set_enabled(AppState& state, const CommandArgs& args) {
    // Both reads run before all_args looks at them. When both fail, the reply names "id", because
    // the order given here decides which refusal is reported.
    const auto read = all_args(args.text("id"), args.boolean("enabled"));
    if (!read) return std::unexpected(read.error());
    // These names refer into the tuple held by read, which lives until the command returns.
    const auto& [id, enabled] = *read;
    return set_enabled(state, id, enabled);
}
// The margin may be an integer or a fraction. Its range is not checked here: set_margin clamps it,
// so 2 becomes 1.0 and 0 becomes 0.05.
CommandResult local_set_margin(AppState& state, const CommandArgs& args) {
    const auto read = all_args(args.text("id"), args.number("margin"));
    if (!read) return std::unexpected(read.error());
    const auto& [id, margin] = *read;
    return set_margin(state, id, margin);
}
// A negative delta moves towards the front. move_account clamps the target and swaps the two
// accounts: in a list of three, delta 5 on the first exchanges it with the last.
CommandResult local_move_account(AppState& state, const CommandArgs& args) {
    const auto read = all_args(args.text("id"), args.i32("delta"));
    if (!read) return std::unexpected(read.error());
    const auto& [id, delta] = *read;
    return move_account(state, id, delta);
}
// An id that no account has is not refused: remove_account then deletes no secret but still saves
// the list.
CommandResult local_remove_account(AppState& state, const CommandArgs& args) {
    const auto id = args.text("id");
    if (!id) return std::unexpected(id.error());
    return remove_account(state, *id);
}
CommandResult local_usage(AppState& state, const CommandArgs&) {
    return usage_command(state);
}
CommandResult local_hourly_usage(AppState& state, const CommandArgs&) {
    return hourly_usage(state);
}
// The limit is required and has no default. A negative number is refused by u32 before
// recent_requests runs.
CommandResult local_recent_requests(AppState& state, const CommandArgs& args) {
    const auto limit = args.u32("limit");
    if (!limit) return std::unexpected(limit.error());
    return recent_requests(state, *limit);
}
CommandResult local_list_models(AppState& state, const CommandArgs&) {
    return list_models_command(state);
}
CommandResult local_routed_models(AppState& state, const CommandArgs&) {
    return routed_models_command(state);
}
CommandResult local_open_url(AppState& state, const CommandArgs& args) {
    const auto url = args.text("url");
    if (!url) return std::unexpected(url.error());
    // The opener may be null and is dereferenced below, so this test has to come first. A bad url
    // is reported ahead of it.
    if (!state.opener) return std::unexpected(std::string("无法打开链接"));
    return open_url(*state.opener, *url);
}

// The state and arguments are taken by value because this coroutine is suspended and resumed after
// its caller has returned; references to the caller's locals would dangle.
asio::awaitable<CommandResult> task_set_port(std::shared_ptr<AppState> state, CommandArgs args) {
    const auto port = args.port("port");
    if (!port) co_return std::unexpected(port.error());
    co_return co_await set_port(std::move(state), *port);
}
asio::awaitable<CommandResult> task_add_account(std::shared_ptr<AppState> state, CommandArgs args) {
    // Left non-const so that the strings can be moved out of the tuple. A missing providerId is
    // reported before a missing key, and baseUrl may be absent or null.
    auto read = all_args(args.text("providerId"), args.text("key"), args.optional_text("baseUrl"));
    if (!read) co_return std::unexpected(read.error());
    auto& [provider_id, key, base_url] = *read;
    co_return co_await add_account_command(std::move(state), std::move(provider_id), std::move(key),
                                           std::move(base_url));
}
// The id is moved into the command's own parameter, so that coroutine owns its text across
// suspensions.
asio::awaitable<CommandResult> task_test_account(std::shared_ptr<AppState> state, CommandArgs args) {
    auto id = args.text("id");
    if (!id) co_return std::unexpected(id.error());
    co_return co_await test_account_command(std::move(state), std::move(*id));
}
asio::awaitable<CommandResult> task_refresh_models(std::shared_ptr<AppState> state, CommandArgs args) {
    auto id = args.text("id");
    if (!id) co_return std::unexpected(id.error());
    co_return co_await refresh_models_command(std::move(state), std::move(*id));
}
asio::awaitable<CommandResult> task_check_remote(std::shared_ptr<AppState> state, CommandArgs args) {
    auto id = args.text("id");
    if (!id) co_return std::unexpected(id.error());
    co_return co_await check_remote_command(std::move(state), std::move(*id));
}
// The page must send refresh explicitly: a missing or null flag is refused, not taken as false.
asio::awaitable<CommandResult> task_get_catalog(std::shared_ptr<AppState> state, CommandArgs args) {
    const auto refresh = args.boolean("refresh");
    if (!refresh) co_return std::unexpected(refresh.error());
    co_return co_await get_catalog_command(std::move(state), *refresh);
}
asio::awaitable<CommandResult> task_get_model_square(std::shared_ptr<AppState> state, CommandArgs args) {
    const auto refresh = args.boolean("refresh");
    if (!refresh) co_return std::unexpected(refresh.error());
    co_return co_await get_model_square_command(std::move(state), *refresh);
}
// The arguments go unread, so whatever the page sends along is ignored.
asio::awaitable<CommandResult> task_connect_openrouter(std::shared_ptr<AppState> state, CommandArgs) {
    co_return co_await connect_openrouter_command(std::move(state));
}
asio::awaitable<CommandResult> task_account_status(std::shared_ptr<AppState> state, CommandArgs) {
    co_return co_await account_status_command(std::move(state));
}
// Both fields are required strings, and their content is not examined here; an empty email passes
// on to the command.
asio::awaitable<CommandResult> task_account_send_code(std::shared_ptr<AppState> state, CommandArgs args) {
    auto read = all_args(args.text("email"), args.text("lang"));
    if (!read) co_return std::unexpected(read.error());
    auto& [email, lang] = *read;
    co_return co_await account_send_code_command(std::move(state), std::move(email), std::move(lang));
}
asio::awaitable<CommandResult> task_account_verify(std::shared_ptr<AppState> state, CommandArgs args) {
    auto read = all_args(args.text("email"), args.text("code"));
    if (!read) co_return std::unexpected(read.error());
    auto& [email, code] = *read;
    co_return co_await account_verify_command(std::move(state), std::move(email), std::move(code));
}
asio::awaitable<CommandResult> task_account_github(std::shared_ptr<AppState> state, CommandArgs) {
    co_return co_await account_github_command(std::move(state));
}
asio::awaitable<CommandResult> task_account_logout(std::shared_ptr<AppState> state, CommandArgs) {
    co_return co_await account_logout_command(std::move(state));
}
// Takes an entry of whatever JSON kind, null included, and refuses only its absence, so the shape
// of the entry is not checked at this level.
asio::awaitable<CommandResult> task_submit_entry(std::shared_ptr<AppState> state, CommandArgs args) {
    auto entry = args.value("entry");
    if (!entry) co_return std::unexpected(entry.error());
    co_return co_await submit_entry_command(std::move(state), std::move(*entry));
}
asio::awaitable<CommandResult> task_my_submissions(std::shared_ptr<AppState> state, CommandArgs) {
    co_return co_await my_submissions_command(std::move(state));
}

// Bodies are plain function pointers, which lets the table below be constexpr.
struct LocalCommand {
    std::string_view name;
    LocalBody body;
};
struct RuntimeCommand {
    std::string_view name;
    RuntimeBody body;
};

// These bodies run to completion on the thread that calls handle(), so work that waits on the
// network belongs in the other table. The names are the exact strings looked up for a call.
constexpr std::array local_commands{
    LocalCommand{"app_info", local_app_info},
    LocalCommand{"gateway_info", local_gateway_info},
    LocalCommand{"set_api_key", local_set_api_key},
    LocalCommand{"list_accounts", local_list_accounts},
    LocalCommand{"set_enabled", local_set_enabled},
    LocalCommand{"set_margin", local_set_margin},
    LocalCommand{"move_account", local_move_account},
    LocalCommand{"remove_account", local_remove_account},
    LocalCommand{"usage", local_usage},
    LocalCommand{"hourly_usage", local_hourly_usage},
    LocalCommand{"recent_requests", local_recent_requests},
    LocalCommand{"list_models", local_list_models},
    LocalCommand{"routed_models", local_routed_models},
    LocalCommand{"open_url", local_open_url},
};

// These bodies are coroutines spawned on the state's executor, so they may suspend without holding
// up the caller of handle(). A name must appear in only one table: handle() looks in the local one
// first and would never reach a duplicate here.
constexpr std::array runtime_commands{
    RuntimeCommand{"set_port", task_set_port},
    RuntimeCommand{"add_account", task_add_account},
    RuntimeCommand{"test_account", task_test_account},
    RuntimeCommand{"refresh_models", task_refresh_models},
    RuntimeCommand{"check_remote", task_check_remote},
    RuntimeCommand{"get_catalog", task_get_catalog},
    RuntimeCommand{"get_model_square", task_get_model_square},
    RuntimeCommand{"connect_openrouter", task_connect_openrouter},
    RuntimeCommand{"account_status", task_account_status},
    RuntimeCommand{"account_send_code", task_account_send_code},
    RuntimeCommand{"account_verify", task_account_verify},
    RuntimeCommand{"account_github", task_account_github},
    RuntimeCommand{"account_logout", task_account_logout},
    RuntimeCommand{"submit_entry", task_submit_entry},
    RuntimeCommand{"my_submissions", task_my_submissions},
};

// 14 local and 15 runtime commands. Adding or removing one breaks the build until this total is
// changed as well; a repeated name is not noticed.
static_assert(local_commands.size() + runtime_commands.size() == 29);

// Compares whole names, case included, and returns null when none matches. The pointer leads into
// a constexpr table, so it stays valid for the whole run.
const LocalCommand* find_local(std::string_view name) {
    const auto found = std::ranges::find(local_commands, name, &LocalCommand::name);
    return found == local_commands.end() ? nullptr : &*found;
}

const RuntimeCommand* find_runtime(std::string_view name) {
    const auto found = std::ranges::find(runtime_commands, name, &RuntimeCommand::name);
    return found == runtime_commands.end() ? nullptr : &*found;
}

// Used when a known command is called while the dispatcher has no state.
std::string state_missing_text(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) + "`";
}

}  // namespace

bool CommandDispatcher::knows(std::string_view name) {
    return find_local(name) != nullptr || find_runtime(name) != nullptr;
}

// False means either a local command or an unknown name; knows() tells these apart.
bool CommandDispatcher::runs_on_runtime(std::string_view name) {
    return find_runtime(name) != nullptr;
}

// Each path hands the responder one outcome: a local result at once, a runtime result when its
// task ends, or a failure for a missing state or unknown name.
void CommandDispatcher::handle(std::string name, nlohmann::json args, CommandResponder responder) {
    if (const auto* command = find_local(name)) {
        // Checked before the name is moved away, since the message needs it, and before state_ is
        // dereferenced. Even app_info, which ignores the state, is refused without one.
        if (!state_) return responder.fail(state_missing_text(name));
        // The moves leave name and args empty, but command points into the table and is not
        // affected.
        const CommandArgs call(std::move(name), std::move(args));
        CommandResult result;
        try {
            result = command->body(*state_, call);
        } catch (const std::exception& failure) {
            // Nothing may unwind into the window's event loop.
            result = std::unexpected(std::string(failure.what()));
        }
        return responder.reply(std::move(result));
    }
    if (const auto* command = find_runtime(name)) {
        if (!state_) return responder.fail(state_missing_text(name));
        // The lambda captures nothing on purpose: captures live in the lambda object, which is
        // gone once handle() returns, whereas parameters are moved into the coroutine frame and
        // survive each suspension.
        auto task = [](RuntimeBody body, std::shared_ptr<AppState> state, CommandArgs call,
                       CommandResponder responder) -> asio::awaitable<void> {
            CommandResult result;
            // An exception becomes an ordinary failed result, so the page still gets its answer;
            // outside this block it would end the task before the reply.
            try {
                result = co_await body(std::move(state), std::move(call));
            } catch (const std::exception& failure) {
                result = std::unexpected(std::string(failure.what()));
            }
            responder.reply(std::move(result));
        };
        // Copied before the spawn, so the task is started on an executor of its own.
        auto executor = state_->executor;
        // Passing a copy of state_ gives the task shared ownership, which keeps the AppState alive
        // until the body is done with it. The result travels through the responder, so the spawn
        // itself needs no completion handler.
        asio::co_spawn(
            executor,
            task(command->body, state_, CommandArgs(std::move(name), std::move(args)), std::move(responder)),
            asio::detached);
        return;
    }
    // The name is still intact here, because both branches that move it have returned.
    responder.fail("Command " + name + " not found");
}

}  // namespace qn
