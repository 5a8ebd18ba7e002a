// The one handler of the page's command calls: it knows every command, reads its arguments and runs it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The application's 29 commands. Local ones run on the calling (GTK main) thread; those that use the
// network, a listener or a timer run as detached tasks on the runtime and reply when they end. Arguments
// are read before a body runs; a missing or mistyped one is refused with its argument error.
class CommandDispatcher final : public CommandHandler {
public:
    CommandDispatcher() = default;

    // Hands over the state built at start-up (on the main thread, before the page's calls are served);
    // commands arriving before it are refused.
    void attach(std::shared_ptr<AppState> state) { state_ = std::move(state); }

    void handle(std::string name, nlohmann::json args, CommandResponder responder) override;

    // Whether `name` is one of the commands (byte for byte).
    static bool knows(std::string_view name);
    // Whether `name` runs as a task on the runtime rather than on the calling thread.
    static bool runs_on_runtime(std::string_view name);

private:
    std::shared_ptr<AppState> state_;
};

}  // namespace qn
