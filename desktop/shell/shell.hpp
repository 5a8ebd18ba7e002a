// Running the window: the GTK main loop, its web view, the setup hook before the page loads, the failures.
#pragma once

#include "desktop/config/app_config.hpp"
#include "desktop/shell/command_handler.hpp"

#include <expected>
#include <functional>
#include <string>

namespace qn {

struct ShellOptions {
    // Test-only: lets WebKitWebDriver attach to the window's web view.
    bool automation = false;
};

// Called once on the main thread after the window exists and before the page loads; an error stops
// start-up with its text.
using SetupHook = std::move_only_function<std::expected<void, std::string>()>;

struct ShellFailure {
    enum class Stage { shell, setup };
    Stage stage;
    std::string text;
};

// Creates the window of `context` with its web view, runs `setup`, loads the page and runs the GTK main
// loop until the window closes. The page's application commands go to `handler`.
std::expected<void, ShellFailure> run_shell(const AppContext& context, CommandHandler& handler,
                                            SetupHook setup, ShellOptions options);

}  // namespace qn
