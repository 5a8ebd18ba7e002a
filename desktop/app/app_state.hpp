// The application state that every command and background task shares, and the gateway listener's status.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/catalog/catalog.hpp"
#include "core/gateway/gateway_server.hpp"
#include "core/gateway/gateway_state.hpp"
#include "core/ledger/data_folder_lock.hpp"
#include "core/records/account.hpp"
#include "core/runtime/async_mutex.hpp"
#include "desktop/app/server_task.hpp"
#include "desktop/credentials/secrets.hpp"
#include "desktop/online/cached_document.hpp"
#include "desktop/online/online_endpoints.hpp"
#include "desktop/settings/settings.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// The gateway listener as last started: the error of a failed start, or the bound address and the
// running server.
struct GatewayStatus {
    std::optional<std::string> error;
    std::optional<asio::ip::tcp::endpoint> address;
    std::optional<ServerTask> server_task;
};

// Builds the handlers the gateway serves over its shared state.
using GatewayRoutesFactory = std::function<GatewayRoutes(const std::shared_ptr<GatewayState>&)>;

// The application's state, shared by every command body and background task. Lock order where two are
// held together: `status` before `settings`; `catalog` is always released before `accounts` is taken. No
// lock is held across a wait on the runtime.
struct AppState {
    std::filesystem::path data_dir;
    std::filesystem::path accounts_path;

    std::mutex accounts_lock;
    std::vector<Account> accounts;  // the user's accounts in routing order
    // One account creation at a time, from the choice of its id to the end of its save. Taken before
    // `accounts`, and held while the key is stored, which may wait for the user (an unlock prompt).
    std::mutex account_creation_lock;

    std::mutex catalog_lock;
    Catalog catalog;

    std::mutex settings_lock;
    Settings settings;
    // Held from the copy of the settings to the replacement of the record by whoever rewrites
    // settings.json, so that one change never writes back a value another change has just replaced.
    std::mutex settings_file_lock;

    std::shared_ptr<GatewayState> gateway;

    std::mutex status_lock;
    GatewayStatus status;

    // Serialises gateway starts and restarts, so the status always describes the server that listens.
    AsyncMutex gateway_starts;

    // What the program runs on and talks to.
    asio::any_io_executor executor;
    // The gateway's listener and connections (the program gives them a runtime of their own).
    asio::any_io_executor gateway_executor;
    std::shared_ptr<const Secrets> secrets;
    std::shared_ptr<UrlOpener> opener;
    GatewayRoutesFactory routes;
    // Every outside address of the online services (production values unless a test injects fakes).
    OnlineEndpoints endpoints = production_endpoints();
    // The downloaded catalog and model directory in the data folder, written one writer at a time.
    std::shared_ptr<CachedDocument> catalog_cache;
    std::shared_ptr<CachedDocument> models_cache;

    // The program's claim on the data folder, held for its whole life.
    std::optional<DataFolderLock> folder_lock;

    [[nodiscard]] std::filesystem::path settings_path() const { return data_dir / "settings.json"; }
};

}  // namespace qn
