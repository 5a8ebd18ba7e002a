// The messages the page posts to the shell, and the reply texts it gets back.
#pragma once

#include "desktop/shell/command_handler.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// One call of the page: {"cmd": name, "args": {...}}.
struct IpcRequest {
    std::string cmd;
    nlohmann::json args = nlohmann::json::object();
};

// Reads the text the page posts; absent or null args count as an empty object.
std::expected<IpcRequest, std::string> parse_ipc_request(std::string_view text);

// The reply text the page receives: {"ok": value} or {"error": text}.
std::string ipc_reply_text(const CommandResult& result);

}  // namespace qn
