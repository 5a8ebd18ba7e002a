// Starts run one at a time: the old server is aborted, a short pause, then the new listener is bound.
#include "desktop/app/gateway_control.hpp"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/gateway/gateway_router.hpp"
#include "core/net/loopback_listener.hpp"
#include "desktop/io_error_text.hpp"
#include "desktop/settings/settings.hpp"

namespace qn {

namespace {

constexpr std::chrono::milliseconds restart_pause{150};

}  // namespace

ReplyJson gateway_info_json(const GatewayInfo& info) {
    return ReplyJson{
        {"running", info.running},
        {"base_url", info.base_url ? ReplyJson(*info.base_url) : ReplyJson()},
        {"port", info.port},
        {"api_key", info.api_key},
        {"error", info.error ? ReplyJson(*info.error) : ReplyJson()},
    };
}

GatewayInfo gateway_info(AppState& state) {
    std::scoped_lock status_lock(state.status_lock);
    std::scoped_lock settings_lock(state.settings_lock);
    GatewayInfo info;
    if (state.status.address) {
        info.running = true;
        info.base_url = "http://" + state.status.address->address().to_string() + ":" +
                        std::to_string(state.status.address->port());
    }
    info.port = state.settings.port;
    info.api_key = state.settings.api_key;
    info.error = state.status.error;
    return info;
}

GatewayRoutes program_gateway_routes(const std::shared_ptr<GatewayState>& state) {
    return gateway_router(state);
}

std::string port_unusable_text(std::uint16_t port, const std::string& reason) {
    return "端口 " + std::to_string(port) + " 无法使用（" + reason + "），请在“接入工具”里换一个端口";
}

asio::awaitable<std::expected<void, std::string>> start_gateway(std::shared_ptr<AppState> state,
                                                                std::uint16_t port) {
    auto serialised = co_await state->gateway_starts.lock();

    std::optional<ServerTask> previous;
    {
        std::scoped_lock lock(state->status_lock);
        previous = std::exchange(state->status.server_task, std::nullopt);
    }
    if (previous) previous->abort();

    asio::steady_timer pause(state->executor, restart_pause);
    co_await pause.async_wait(asio::use_awaitable);

    auto bound = bind_gateway_listener(state->gateway_executor, port);
    if (!bound) {
        // The operating system's wording, with its error number, as file errors are shown.
        auto text = port_unusable_text(port, io_error_text(bound.error()));
        std::scoped_lock lock(state->status_lock);
        state->status = GatewayStatus{.error = text, .address = std::nullopt, .server_task = std::nullopt};
        co_return std::unexpected(std::move(text));
    }

    auto signal = std::make_shared<asio::cancellation_signal>();
    ServerTask task(asio::make_strand(state->gateway_executor), signal);
    auto routes = state->routes ? state->routes(state->gateway) : unavailable_gateway_routes();
    // The signal owns the cancellation handler the running coroutine reads, so the completion handler
    // keeps it alive until the server task has ended, whoever drops the ServerTask first.
    asio::co_spawn(task.strand(), serve_gateway(std::move(bound->acceptor), std::move(routes)),
                   asio::bind_cancellation_slot(
                       signal->slot(), [keep = signal](std::exception_ptr, std::optional<std::string>) {}));
    std::scoped_lock lock(state->status_lock);
    state->status =
        GatewayStatus{.error = std::nullopt, .address = bound->address, .server_task = std::move(task)};
    co_return std::expected<void, std::string>{};
}

asio::awaitable<CommandResult> set_port(std::shared_ptr<AppState> state, std::uint16_t port) {
    if (auto allowed = check_user_port(port); !allowed) co_return std::unexpected(allowed.error());

    if (auto started = co_await start_gateway(state, port); !started)
        co_return std::unexpected(started.error());

    // Only the port changes: the key is re-read when the record is replaced, so a key changed meanwhile
    // is never written back with its old value.
    std::scoped_lock file_lock(state->settings_file_lock);
    Settings copy;
    {
        std::scoped_lock lock(state->settings_lock);
        copy = state->settings;
    }
    copy.port = port;
    if (auto saved = save_settings(copy, state->settings_path()); !saved)
        co_return std::unexpected(saved.error());
    {
        std::scoped_lock lock(state->settings_lock);
        state->settings.port = port;
    }
    co_return gateway_info_json(gateway_info(*state));
}

}  // namespace qn
