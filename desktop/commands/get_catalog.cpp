/*
 * Serves the catalog by tying the download to the application state: the cache, a reader and a
 * writer of the shared catalog, and the account resync go over as one source.
 */
#include "desktop/commands/get_catalog.hpp"

#include "desktop/commands/account_commands.hpp"
#include "desktop/online/catalog_download.hpp"

namespace qn {

asio::awaitable<CommandResult> get_catalog_command(std::shared_ptr<AppState> state, bool refresh) {
    CatalogSource source{
        state->catalog_cache,
        [state] {
            // The returned copy is made before the lock is released.
            std::scoped_lock lock(state->catalog_lock);
            return state->catalog;
        },
        [state](Catalog catalog) {
            std::scoped_lock lock(state->catalog_lock);
            state->catalog = std::move(catalog);
        },
        [state](const Catalog& catalog) { return resync_accounts(*state, catalog); },
    };
    co_return co_await get_catalog(std::move(source), state->endpoints, refresh);
}

}  // namespace qn
