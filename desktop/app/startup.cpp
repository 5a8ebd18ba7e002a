// Building the application state at start-up; a document that cannot be used falls back to the built-in one.
#include "desktop/app/startup.hpp"

#include <iostream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "core/catalog/catalog_json.hpp"
#include "core/fs/atomic_file.hpp"
#include "core/ledger/ledger.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/accounts_store.hpp"
#include "core/records/model_directory.hpp"
#include "desktop/app/background_tasks.hpp"
#include "desktop/app/builtin_documents.hpp"
#include "desktop/app/gateway_control.hpp"
#include "desktop/credentials/secrets_key_store.hpp"
#include "desktop/io_error_text.hpp"
#include "desktop/platform/data_folder.hpp"

namespace qn {

namespace {

std::expected<Catalog, std::string> load_catalog(const std::filesystem::path& path) {
    if (auto text = read_whole_file(path)) {
        if (auto catalog = parse_catalog(*text)) return std::move(*catalog);
    }
    if (auto builtin = parse_catalog(builtin_catalog_text())) return std::move(*builtin);
    return std::unexpected(std::string("bundled catalog"));
}

std::expected<ModelDirectory, std::string> load_model_directory(const std::filesystem::path& path) {
    if (auto text = read_whole_file(path)) {
        auto document = nlohmann::json::parse(*text, nullptr, false);
        if (!document.is_discarded()) return parse_model_directory(document);
    }
    auto builtin = nlohmann::json::parse(builtin_models_text(), nullptr, false);
    if (builtin.is_discarded()) return std::unexpected(std::string("bundled models"));
    return parse_model_directory(builtin);
}

}  // namespace

std::expected<std::shared_ptr<AppState>, std::string> setup_app(StartupOptions options) {
    const auto& folder = options.data_dir;
    if (auto created = create_data_folder(folder); !created)
        return std::unexpected(io_error_text(created.error()));

    // Only the holder of the folder's lock may clear what earlier processes left unfinished in the ledger.
    auto lock = DataFolderLock::acquire(folder);
    if (!lock) return std::unexpected(lock.error());

    auto catalog = load_catalog(folder / "catalog.json");
    if (!catalog) return std::unexpected(catalog.error());

    const auto settings_path = folder / "settings.json";
    auto settings = load_settings(settings_path);
    // Writes back what was read, defaults filled in; the program runs on the settings in memory either way.
    (void)save_settings(settings, settings_path);

    const auto accounts_path = folder / "accounts.json";
    auto loaded = load_accounts_at_startup(accounts_path);
    if (loaded.problem) {
        std::cerr << "RariruzAdidav: accounts.json could not be read (" << *loaded.problem << ")"
                  << (loaded.kept_as ? "; kept as " + loaded.kept_as->filename().string() : "") << '\n';
    }
    auto accounts = std::move(loaded.accounts);
    bool changed = false;
    for (auto& account : accounts) {
        if (const auto* provider = find_provider(*catalog, account.provider_id)) {
            changed = resync_account(account, *provider) || changed;
        }
    }
    // The resynced accounts serve from memory even when the file cannot take them; the next save writes them.
    if (changed) (void)write_accounts_file(accounts_path, accounts);

    auto ledger = *lock ? ledger_open(folder / "usage.db", **lock) : ledger_open(folder / "usage.db");
    if (!ledger) return std::unexpected(ledger.error());

    auto secrets = std::make_shared<const Secrets>(options.credentials);
    // The gateway's HTTP client runs curl on the gateway's thread: forwarding a request crosses no thread.
    const auto gateway_executor = options.gateway_executor ? options.gateway_executor : options.executor;
    auto gateway = new_gateway_state(accounts, settings.api_key, *ledger,
                                     std::make_shared<SecretsKeyStore>(secrets), gateway_executor);
    if (!gateway) return std::unexpected(gateway.error());
    auto directory = load_model_directory(folder / "models.json");
    if (!directory) return std::unexpected(directory.error());
    (*gateway)->set_model_directory(std::move(*directory));

    auto state = std::make_shared<AppState>();
    state->data_dir = folder;
    state->accounts_path = accounts_path;
    state->accounts = accounts;
    state->catalog = std::move(*catalog);
    state->settings = settings;
    state->gateway = std::move(*gateway);
    state->executor = options.executor;
    state->gateway_executor = gateway_executor;
    state->secrets = std::move(secrets);
    state->opener = std::move(options.opener);
    state->routes = std::move(options.routes);
    state->endpoints = std::move(options.endpoints);
    state->catalog_cache = std::make_shared<CachedDocument>(folder / "catalog.json");
    state->models_cache = std::make_shared<CachedDocument>(folder / "models.json");
    if (*lock) state->folder_lock = std::move(**lock);

    // A port that cannot be bound is no reason to stop: the status keeps the text for the page.
    (void)asio::co_spawn(state->executor, start_gateway(state, settings.port), asio::use_future).get();

    if (options.background_tasks) start_background_tasks(state, std::move(accounts));
    return state;
}

}  // namespace qn
