// The context is assembled from the constants, the main window's settings and the permitted shell commands.
#include "desktop/config/app_config.hpp"

#include <charconv>
#include <utility>

namespace qn {
namespace {

// Takes the whole version as well as the part, so that a bad part is reported with the full text
// the caller passed in.
std::expected<unsigned, std::string> parse_version_number(std::string_view text, std::string_view whole) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without reporting an error, so the end check is what
    // refuses "3-beta"; a number too large for unsigned does come back as an error. A lone "0"
    // passes, "01" does not.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        (text.size() > 1 && text.front() == '0')) {
        return std::unexpected("invalid version \"" + std::string(whole) + "\"");
    }
    return value;
}

// Fields not set here keep the defaults of WindowConfig, so the window is frameless, resizable and
// visible.
WindowConfig main_window() {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Rariruzadidav";
    window.width = 1120;
    window.height = 760;
    window.min_width = 900;
    window.min_height = 600;
    return window;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    const auto first_dot = text.find('.');
    // Without a first dot npos is carried over, so the one check below covers either dot missing.
    const auto second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos)
        return std::unexpected("invalid version \"" + std::string(text) + "\"");
    auto major = parse_version_number(text.substr(0, first_dot), text);
    // For "0.1.3" the dots are at 1 and 3, so this part starts at 2 and is 3 - 1 - 1 = 1 character
    // long.
    auto minor = parse_version_number(text.substr(first_dot + 1, second_dot - first_dot - 1), text);
    auto patch = parse_version_number(text.substr(second_dot + 1), text);
    if (!major) return std::unexpected(major.error());
    if (!minor) return std::unexpected(minor.error());
    if (!patch) return std::unexpected(patch.error());
    return SemanticVersion{*major, *minor, *patch};
}

std::expected<AppContext, std::string> generate_context(AssetTable assets) {
    auto version = parse_semantic_version(app_version);
    if (!version) return std::unexpected(version.error());
    return AppContext{
        .product_name = std::string(app_name),
        .version = std::string(app_version),
        .identifier = std::string(app_identifier),
        .window = main_window(),
        .content_security_policy = std::string(content_security_policy),
        .package =
            PackageInfo{
                .name = std::string(app_name),
                .version = *version,
                .authors = "",
                .description = "Rariruzadidav：免费额度 Key 管理与用量管理",
                .package_name = "quenlor-zodidi",
            },
        .permissions = allowed_shell_commands(),
        .assets = std::move(assets),
    };
}

std::expected<AppContext, std::string> run_context_builder(AssetTable assets) {
    return generate_context(std::move(assets));
}

}  // namespace qn
