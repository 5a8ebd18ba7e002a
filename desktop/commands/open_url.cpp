/*
 * Refuses other schemes before the opener is called, and passes the opener's own error on.
 */
#include "desktop/commands/open_url.hpp"

#include "desktop/commands/error_text.hpp"

namespace qn {

CommandResult open_url(UrlOpener& opener, const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return std::unexpected(std::string("只允许打开网页链接"));
    }
    if (auto opened = opener.open(url); !opened) return std::unexpected(opener_error_text(opened.error()));
    return ReplyJson();
}

}  // namespace qn
