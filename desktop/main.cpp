// The program entry: "--purge" removes the program's secrets and exits; otherwise the window runs.
#include <cstdlib>
#include <iostream>
#include <span>

#include "core/runtime/memory_return.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/app/gateway_routes.hpp"
#include "desktop/app/startup.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/config/app_config.hpp"
#include "desktop/config/stack_thread.hpp"
#include "desktop/credentials/program_credentials.hpp"
#include "desktop/platform/data_folder.hpp"
#include "desktop/platform/open_file_limit.hpp"
#include "desktop/purge/purge.hpp"
#include "desktop/shell/automation_option.hpp"
#include "desktop/shell/command_handler.hpp"
#include "desktop/shell/shell.hpp"

namespace {

int run(bool automation) {
    qn::configure_memory_return();
    qn::raise_open_file_limit();
    auto context = qn::run_with_stack(qn::context_builder_stack_size,
                                      [] { return qn::run_context_builder(qn::AssetTable::embedded()); });
    if (!context) {
        std::cerr << "RariruzAdidav: cannot start the configuration thread: " << context.error() << '\n';
        return EXIT_FAILURE;
    }
    if (!*context) {
        std::cerr << "RariruzAdidav: building the configuration failed: " << context->error() << '\n';
        return 101;
    }

    qn::Runtime runtime;
    qn::CommandDispatcher commands;
    auto setup = [&]() -> std::expected<void, std::string> {
        auto folder = qn::resolve_data_folder(qn::process_environment());
        if (!folder) return std::unexpected(folder.error());
        auto state = qn::setup_app(qn::StartupOptions{
            .data_dir = *folder,
            .credentials = qn::program_credentials(),
            .executor = runtime.executor(),
            .opener = std::make_shared<qn::GioUrlOpener>(),
            .routes = qn::program_gateway_routes,
            .background_tasks = true,
        });
        if (!state) return std::unexpected(state.error());
        commands.attach(std::move(*state));
        return {};
    };
    auto ran =
        qn::run_shell(**context, commands, std::move(setup), qn::ShellOptions{.automation = automation});
    if (!ran) {
        if (ran.error().stage == qn::ShellFailure::Stage::setup) {
            std::cerr << "RariruzAdidav: start-up failed: " << ran.error().text << '\n';
        } else {
            std::cerr << "error while running RariruzAdidav: " << ran.error().text << '\n';
        }
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    if (qn::has_purge_option(arguments)) {
        qn::purge_credentials();
        return EXIT_SUCCESS;
    }
    return run(qn::has_automation_option(arguments));
}
