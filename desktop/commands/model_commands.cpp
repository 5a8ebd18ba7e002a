// The model commands: the models the accounts offer, the directory entries they can serve, and the provider
// catalog and model directory documents.
#include "desktop/commands/model_commands.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "core/gateway/model_list.hpp"
#include "core/gateway/routed_models.hpp"
#include "desktop/accounts/save_accounts.hpp"
#include "desktop/app/builtin_documents.hpp"
#include "desktop/commands/reply_json.hpp"
#include "desktop/online/catalog_download.hpp"
#include "desktop/online/model_square.hpp"

namespace qn {

// The list is written as JSON text and parsed back, which keeps the writer's member order in the
// reply.
ReplyJson list_models_command(AppState& state) {
    return reply_from_text(model_accounts_json(list_models(*state.gateway)));
}

CommandResult routed_models_command(AppState& state) {
    return reply_from_text(model_accounts_json(routed_models(*state.gateway)));
}

// The coroutine and each callback hold their own share of the state, so it stays alive while the
// download is suspended.
asio::awaitable<CommandResult> get_catalog_command(std::shared_ptr<AppState> state, bool refresh) {
    CatalogSource source{
        state->catalog_cache,
        [state] {
            // The return value is copied while the lock is still held, so a replacement on another
            // thread cannot be seen half done.
            std::scoped_lock lock(state->catalog_lock);
            return state->catalog;
        },
        [state](Catalog catalog) {
            // Held just for the move; the resync is a separate callback and does not run under
            // this lock.
            std::scoped_lock lock(state->catalog_lock);
            state->catalog = std::move(catalog);
        },
        [state](const Catalog& catalog) { return resync_accounts(*state, catalog); },
    };
    co_return co_await get_catalog(std::move(source), state->endpoints, refresh);
}

asio::awaitable<CommandResult> get_model_square_command(std::shared_ptr<AppState> state, bool refresh) {
    // The built-in text is copied into a string that the source owns.
    ModelDirectorySource source{
        state->models_cache,
        std::string(builtin_models_text()),
        [gateway = state->gateway](std::vector<ModelEntry> directory) {
            gateway->set_model_directory(std::move(directory));
        },
    };
    co_return co_await get_model_square(std::move(source), state->endpoints, refresh);
}

}  // namespace qn
