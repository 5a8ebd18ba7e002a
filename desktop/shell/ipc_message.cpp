// Anything but an object with a command name is refused; replies replace invalid UTF-8 rather than fail.
#include "desktop/shell/ipc_message.hpp"

#include "core/json/outside_json.hpp"

namespace qn {

std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text) {
    // Copying or writing a value recurses once per level: arguments nested without bound would let one
    // message exhaust the stack of the thread that handles it.
    if (!json_depth_within(text)) return std::unexpected("invalid IPC message: nested too deeply");
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::unexpected("invalid IPC message");
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string())
        return std::unexpected("invalid IPC message: no command name");
    IpcRequest request{cmd->get<std::string>()};
    if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object()) {
            return std::unexpected("invalid args for command " + request.cmd + ": expected an object");
        }
        request.args = std::move(*args);
    }
    return request;
}

std::string ipc_reply_text(const CommandResult& result) {
    ReplyJson reply = ReplyJson::object();
    if (result) {
        reply["ok"] = *result;
    } else {
        reply["error"] = result.error();
    }
    return reply.dump(-1, ' ', false, ReplyJson::error_handler_t::replace);
}

}  // namespace qn
