// Which shell commands the page may call, and where each request of the page goes: application or shell.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qn {

// One resolved grant of a shell command: the command key and the window label it is granted to.
struct AllowedCommand {
    std::string_view key;
    std::string_view window;
};

// The shell commands the pages may call, resolved from the window's grant (the core default sets plus
// the window's close, minimize, start_dragging, toggle_maximize and is_maximized permissions).
// `plugin:window|is_maximized` is granted twice, once by the default set and once on its own.
std::span<const AllowedCommand> allowed_shell_commands();

// Where an admitted request goes.
enum class CommandRoute {
    application,  // the application's own command dispatcher (not subject to the table)
    shell,        // a shell command granted to the calling window
};

// Admission of one request from the page of window `window_label`: a key without the "plugin:" prefix is
// an application command; a "plugin:" key must be granted to that window, else the error text is
// "Command {key} not allowed by ACL".
std::expected<CommandRoute, std::string> admit_command(std::string_view key, std::string_view window_label);

// The reply text for an application command that the dispatcher does not know.
std::string command_not_found(std::string_view name);

}  // namespace qn
