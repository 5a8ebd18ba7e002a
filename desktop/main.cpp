// The program entry: "--purge" removes the program's secrets and exits; otherwise the window runs.
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <span>

#include "core/runtime/memory_return.hpp"
#include "desktop/app/gateway_control.hpp"
#include "desktop/app/program_runtimes.hpp"
#include "desktop/app/startup.hpp"
#include "desktop/command_line.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/config/app_config.hpp"
#include "desktop/config/stack_thread.hpp"
#include "desktop/credentials/remembering_store.hpp"
#include "desktop/credentials/secret_service_store.hpp"
#include "desktop/credentials/secret_service_watch.hpp"
#include "desktop/platform/base_directories.hpp"
#include "desktop/platform/data_folder.hpp"
#include "desktop/purge/purge.hpp"
#include "desktop/shell/command_handler.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/startup_failure_dialog.hpp"

namespace {

// Raises this process's soft limit of open descriptors to its hard limit. The usual soft limit (1,024)
// would let about a thousand idle connections to the gateway stop it from accepting anyone; nothing in
// the program waits with select(), which is what the low soft limit protects. A failure leaves the limit
// as it was, which the program can run with.
void raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

// The credential store the program runs with: the Secret Service, with the secrets it has read or written
// kept in memory for as long as the service's change signals are heard.
std::shared_ptr<qn::CredentialStore> program_credentials() {
    return std::make_shared<qn::RememberingStore>(std::make_shared<qn::SecretServiceStore>(),
                                                  qn::start_secret_service_watch);
}

int run(bool automation) {
    qn::configure_memory_return();
    raise_open_file_limit();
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

    // The gateway runs on a thread of its own: a request's steps (read, admit, forward, relay, settle) then
    // follow each other on one thread instead of being handed between threads, which measured about half
    // the CPU time per request. The two runtimes end together (ProgramRuntimes says how).
    qn::ProgramRuntimes runtimes;
    qn::CommandDispatcher commands;
    auto setup = [&]() -> std::expected<void, std::string> {
        auto folder = qn::resolve_data_folder(qn::process_environment());
        if (!folder) return std::unexpected(folder.error());
        auto state = qn::setup_app(qn::StartupOptions{
            .data_dir = *folder,
            .credentials = program_credentials(),
            .executor = runtimes.tasks().executor(),
            .gateway_executor = runtimes.gateway().executor(),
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
            // Started from a menu, the program has no terminal to show that line; a test run must never
            // wait on a click.
            if (!automation) qn::show_startup_failure((*context)->product_name, ran.error().text);
        } else {
            std::cerr << "error while running RariruzAdidav: " << ran.error().text << '\n';
        }
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any library reads them: GLib and the web view would write under the current folder otherwise.
    qn::drop_invalid_base_directories();
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    if (qn::has_option(arguments, qn::purge_option)) {
        qn::purge_credentials();
        return EXIT_SUCCESS;
    }
    return run(qn::has_option(arguments, qn::automation_option));
}
