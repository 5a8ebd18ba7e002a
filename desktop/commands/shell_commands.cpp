// The commands about the program and the desktop around it: what the program is, and opening the browser.
#include "desktop/commands/shell_commands.hpp"

#include <nlohmann/json.hpp>

#include "core/product.hpp"
#include "desktop/app/builtin_documents.hpp"
#include "desktop/commands/error_text.hpp"

namespace qn {

ReplyJson app_info() {
    // Starts as JSON null and stays null when the document does not parse, is not an object or has
    // no string under the key.
    ReplyJson bundled_data;
    // With exceptions turned off, bad text gives a discarded value, tested below.
    const auto document = nlohmann::json::parse(builtin_models_text(), nullptr, false);
    if (!document.is_discarded() && document.is_object()) {
        const auto generated = document.find("generated_at");
        if (generated != document.end() && generated->is_string()) {
            // "2025-01-31T08:00:00Z" becomes "2025-01-31"; a shorter string is kept whole.
            bundled_data = generated->get<std::string>().substr(0, 10);
        }
    }
    return ReplyJson{
        {"version", std::string(product_version)}, {"commit", QN_COMMIT}, {"bundled_data", bundled_data}};
}

CommandResult open_url(UrlOpener& opener, const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return std::unexpected(std::string("只允许打开网页链接"));
    }
    if (auto opened = opener.open(url); !opened) return std::unexpected(opener_error_text(opened.error()));
    return ReplyJson();
}

}  // namespace qn
