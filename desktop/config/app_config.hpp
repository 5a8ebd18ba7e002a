// The program's identity, its page scheme and policy, the main window, and the context built from them.
#pragma once

#include "desktop/app_identity.hpp"
#include "desktop/assets/asset_table.hpp"
#include "desktop/shell/permissions.hpp"

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qn {

// The program's identity; the identifier (desktop/app_identity.hpp) names the per-user data folder.
inline constexpr std::string_view app_name = "RariruzAdidav";
inline constexpr std::string_view app_version = "0.1.3";

// Our own URL scheme: the pages are served from qn://app/; the IPC origin the policy names is qn://ipc.
inline constexpr std::string_view app_scheme = "qn";
inline constexpr std::string_view app_origin = "qn://app";
inline constexpr std::string_view ipc_origin = "qn://ipc";

// The content-security policy of every HTML page we serve.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: qn://ipc";

// The one window, created at start-up.
struct WindowConfig {
    std::string label;
    std::string url;  // a path of the embedded pages
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool decorations = false;  // frameless: the page draws its own title bar
    bool shadow = true;        // the frameless window keeps a drop shadow (and resizable edges)
    bool resizable = true;
    bool maximized = false;
    bool fullscreen = false;
    bool center = false;
    bool visible = true;
    bool focus = true;
    bool drag_drop_enabled = true;
};

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH" with decimal numbers and no leading zeros.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Everything the shell needs before it creates the window.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    std::string content_security_policy;
    PackageInfo package;
    std::span<const AllowedCommand> permissions;
    AssetTable assets;
};

// Builds the application context around the page assets.
std::expected<AppContext, std::string> generate_context(AssetTable assets);

// The body of the context-building thread.
std::expected<AppContext, std::string> run_context_builder(AssetTable assets);

// The stack size of the context-building thread.
inline constexpr std::size_t context_builder_stack_size = 8 * 1024 * 1024;

}  // namespace qn
