#pragma once

#include <string>

#include "desktop/shell/command_handler.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// Opens an http:// or https:// address (lower-case prefix, nothing trimmed) in the default browser.
CommandResult open_url(UrlOpener& opener, const std::string& url);

}  // namespace qn
