// What start-up is given (data folder, credential store, runtime, opener) and the building of the app state.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/credentials/credential_store.hpp"
#include "desktop/online/online_endpoints.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// What start-up is given: where the data lives and what the program runs on.
struct StartupOptions {
    std::filesystem::path data_dir;
    std::shared_ptr<CredentialStore> credentials;
    asio::any_io_executor executor;
    // Where the gateway's listener and connections run; empty: on `executor` with the rest.
    asio::any_io_executor gateway_executor{};
    std::shared_ptr<UrlOpener> opener;
    // The gateway's handlers over its state; empty: every route answers 503.
    GatewayRoutesFactory routes;
    // Launch the background tasks at the end (tests leave them out).
    bool background_tasks = true;
    // Where the online services go (tests point them at loopback fakes).
    OnlineEndpoints endpoints = production_endpoints();
};

// Builds the application state from the data folder: claims the folder, reads the catalog (built-in one
// when catalog.json is unusable), loads and rewrites the settings, loads and re-derives the accounts
// (keeping an unreadable accounts.json aside), opens the ledger, builds the gateway state with its model
// directory (built-in one when models.json is unreadable or not JSON), starts the gateway on the stored
// port and waits for that start (a failure stays in the status), then launches the background tasks.
// Fails when the folder cannot be created or the ledger cannot be opened. Must not run on a thread of
// `executor`, which it waits on.
std::expected<std::shared_ptr<AppState>, std::string> setup_app(StartupOptions options);

}  // namespace qn
