// The grant table of the main window, searched for every "plugin:" key the page sends.
#include "desktop/shell/permissions.hpp"

#include <algorithm>
#include <array>

namespace qn {
namespace {

// Compared exactly with the label that Shell::dispatch takes from the window's configuration, so a
// window configured under another label is refused every "plugin:" key.
constexpr std::string_view main_window = "main";
// The colon belongs to the prefix: "plugin:app|name" is looked up in the table, while a key such
// as "plugins" or "plugin" counts as an application command.
constexpr std::string_view shell_prefix = "plugin:";

// The size is written out and has to follow the entries: 8+4+5+22+8+1+12+4+28 from the default
// sets plus the window's own 5 make 97. One entry too many does not compile, but one too few
// compiles and leaves an empty entry at the end, which matches no key because the keys looked up
// begin with "plugin:". Update the group counts in the comments together with the size.
constexpr std::array<AllowedCommand, 97> allowed_table{{
    // app: default set (8)
    {"plugin:app|bundle_type", main_window},
    {"plugin:app|identifier", main_window},
    {"plugin:app|name", main_window},
    {"plugin:app|register_listener", main_window},
    {"plugin:app|remove_listener", main_window},
    {"plugin:app|supports_multiple_windows", main_window},
    {"plugin:app|version", main_window},
    {"plugin:app|shell_version", main_window},
    // event: default set (4)
    {"plugin:event|emit", main_window},
    {"plugin:event|emit_to", main_window},
    {"plugin:event|listen", main_window},
    {"plugin:event|unlisten", main_window},
    // image: default set (5)
    {"plugin:image|from_bytes", main_window},
    {"plugin:image|from_path", main_window},
    {"plugin:image|new", main_window},
    {"plugin:image|rgba", main_window},
    {"plugin:image|size", main_window},
    // menu: default set (22)
    {"plugin:menu|append", main_window},
    {"plugin:menu|create_default", main_window},
    {"plugin:menu|get", main_window},
    {"plugin:menu|insert", main_window},
    {"plugin:menu|is_checked", main_window},
    {"plugin:menu|is_enabled", main_window},
    {"plugin:menu|items", main_window},
    {"plugin:menu|new", main_window},
    {"plugin:menu|popup", main_window},
    {"plugin:menu|prepend", main_window},
    {"plugin:menu|remove", main_window},
    {"plugin:menu|remove_at", main_window},
    {"plugin:menu|set_accelerator", main_window},
    {"plugin:menu|set_as_app_menu", main_window},
    {"plugin:menu|set_as_help_menu_for_nsapp", main_window},
    {"plugin:menu|set_as_window_menu", main_window},
    {"plugin:menu|set_as_windows_menu_for_nsapp", main_window},
    {"plugin:menu|set_checked", main_window},
    {"plugin:menu|set_enabled", main_window},
    {"plugin:menu|set_icon", main_window},
    {"plugin:menu|set_text", main_window},
    {"plugin:menu|text", main_window},
    // path: default set (8)
    {"plugin:path|basename", main_window},
    {"plugin:path|dirname", main_window},
    {"plugin:path|extname", main_window},
    {"plugin:path|is_absolute", main_window},
    {"plugin:path|join", main_window},
    {"plugin:path|normalize", main_window},
    {"plugin:path|resolve", main_window},
    {"plugin:path|resolve_directory", main_window},
    // resources: default set (1)
    {"plugin:resources|close", main_window},
    // tray: default set (12)
    {"plugin:tray|get_by_id", main_window},
    {"plugin:tray|new", main_window},
    {"plugin:tray|remove_by_id", main_window},
    {"plugin:tray|set_icon", main_window},
    {"plugin:tray|set_icon_as_template", main_window},
    {"plugin:tray|set_icon_with_as_template", main_window},
    {"plugin:tray|set_menu", main_window},
    {"plugin:tray|set_show_menu_on_left_click", main_window},
    {"plugin:tray|set_temp_dir_path", main_window},
    {"plugin:tray|set_title", main_window},
    {"plugin:tray|set_tooltip", main_window},
    {"plugin:tray|set_visible", main_window},
    // webview: default set (4)
    {"plugin:webview|get_all_webviews", main_window},
    {"plugin:webview|internal_toggle_devtools", main_window},
    {"plugin:webview|webview_position", main_window},
    {"plugin:webview|webview_size", main_window},
    // window: default set (28)
    {"plugin:window|activity_name", main_window},
    {"plugin:window|available_monitors", main_window},
    {"plugin:window|current_monitor", main_window},
    {"plugin:window|cursor_position", main_window},
    {"plugin:window|get_all_windows", main_window},
    {"plugin:window|inner_position", main_window},
    {"plugin:window|inner_size", main_window},
    {"plugin:window|internal_toggle_maximize", main_window},
    {"plugin:window|is_always_on_top", main_window},
    {"plugin:window|is_closable", main_window},
    {"plugin:window|is_decorated", main_window},
    {"plugin:window|is_enabled", main_window},
    {"plugin:window|is_focused", main_window},
    {"plugin:window|is_fullscreen", main_window},
    {"plugin:window|is_maximizable", main_window},
    {"plugin:window|is_maximized", main_window},
    {"plugin:window|is_minimizable", main_window},
    {"plugin:window|is_minimized", main_window},
    {"plugin:window|is_resizable", main_window},
    {"plugin:window|is_visible", main_window},
    {"plugin:window|monitor_from_point", main_window},
    {"plugin:window|outer_position", main_window},
    {"plugin:window|outer_size", main_window},
    {"plugin:window|primary_monitor", main_window},
    {"plugin:window|scale_factor", main_window},
    {"plugin:window|scene_identifier", main_window},
    {"plugin:window|theme", main_window},
    {"plugin:window|title", main_window},
    // the window's own permissions
    {"plugin:window|close", main_window},
    {"plugin:window|minimize", main_window},
    {"plugin:window|start_dragging", main_window},
    {"plugin:window|toggle_maximize", main_window},
    {"plugin:window|is_maximized", main_window},
}};

}  // namespace

// The span views a constexpr table of static storage, so it stays valid for the whole run and
// callers need not copy it. It shows the entries as listed, so counting them counts is_maximized
// twice.
std::span<const AllowedCommand> allowed_shell_commands() {
    return allowed_table;
}

// Takes the cheap prefix test first and the table second. From window "main",
// "plugin:window|close" gives the shell route; the same key from a window labelled "other" gives
// the error; a key "save" gives the application route from either. Admission only picks the route,
// so whether an application command exists is left to its dispatcher.
std::expected<CommandRoute, std::string> admit_command(std::string_view key, std::string_view window_label) {
    // The label plays no part for application commands. Shell::dispatch therefore checks the
    // page's address before it calls this, since nothing here would stop a foreign page from
    // reaching the application's handler.
    if (!key.starts_with(shell_prefix)) return CommandRoute::application;
    // Key and window have to match in the same entry, byte for byte and with case. The search
    // stops at the first match, so the doubled is_maximized entry changes nothing, and the table
    // needs no sorting.
    const bool granted = std::ranges::any_of(allowed_table, [&](const AllowedCommand& entry) {
        return entry.key == key && entry.window == window_label;
    });
    // Shell::dispatch builds the same wording for a call from a foreign page; change both together
    // if the page is to see one text for both refusals.
    if (!granted) return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
    return CommandRoute::shell;
}

// Only builds the text. admit_command lets unknown application names through, so the dispatcher
// has to notice them and answer with this.
std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

}  // namespace qn
