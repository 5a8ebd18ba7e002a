/*
 * Serves the model directory document from a source made of the cache, the built-in text and a
 * callback that passes the directory's entries to the gateway.
 */
#include "desktop/commands/get_model_square.hpp"

#include "desktop/app/builtin_documents.hpp"
#include "desktop/online/model_square.hpp"

namespace qn {

asio::awaitable<CommandResult> get_model_square_command(std::shared_ptr<AppState> state, bool refresh) {
    ModelDirectorySource source{
        state->models_cache,
        std::string(builtin_models_text()),
        [gateway = state->gateway](std::vector<ModelEntry> directory) { gateway->set_model_directory(std::move(directory)); },
    };
    co_return co_await get_model_square(std::move(source), state->endpoints, refresh);
}

}  // namespace qn
