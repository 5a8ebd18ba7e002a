// Starting and moving the gateway's listener, and what the integration page shows of it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// What the integration page shows of the gateway: whether and where it listens, and with which key.
struct GatewayInfo {
    bool running = false;
    std::optional<std::string> base_url;  // "http://127.0.0.1:PORT" of the bound listener
    std::uint16_t port = 0;               // the stored port (not necessarily the bound one)
    std::string api_key;
    std::optional<std::string> error;  // why the last start failed

    friend bool operator==(const GatewayInfo&, const GatewayInfo&) = default;
};

ReplyJson gateway_info_json(const GatewayInfo& info);

// Reads the status and the settings (in that order) together.
GatewayInfo gateway_info(AppState& state);

// The status text of a listener that could not be started.
std::string port_unusable_text(std::uint16_t port, const std::string& reason);

// The handlers the program's gateway serves over its shared state (AppState::routes).
GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state);

// Stops the running server, waits 150 ms, and listens on 127.0.0.1:port with the state's routes. The
// status then holds the new server, or the failure text (which is also returned) and no server. Starts
// are serialised: a start waits until the previous one has finished.
asio::awaitable<std::expected<void, std::string>> start_gateway(std::shared_ptr<AppState> state,
                                                                std::uint16_t port);

// Moves the gateway to `port` and, once it listens there, stores the port (only the port) in the settings.
asio::awaitable<CommandResult> set_port(std::shared_ptr<AppState> state, std::uint16_t port);

}  // namespace qn
