// The work behind the model commands: model lists, routed directory entries, catalog and model directory.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The accounts' model lists as the gateway's /v1/models serves them.
ReplyJson list_models_command(AppState& state);

// The body of the `routed_models` command. The model-directory entries with the enabled accounts that can
// serve them.
CommandResult routed_models_command(AppState& state);

// The body of the `get_catalog` command. The provider catalog, downloaded anew when `refresh`.
asio::awaitable<CommandResult> get_catalog_command(std::shared_ptr<AppState> state, bool refresh);

// The body of the `get_model_square` command. The whole model-directory document, downloaded anew when
// `refresh`.
asio::awaitable<CommandResult> get_model_square_command(std::shared_ptr<AppState> state, bool refresh);

}  // namespace qn
