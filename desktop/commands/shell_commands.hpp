// The work behind the commands about the program itself and opening an address in the browser.
#pragma once

#include <string>

#include "desktop/shell/command_handler.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// {"version", "commit", "bundled_data"}: the program's version, the build's revision and the date of the
// built-in model directory.
ReplyJson app_info();

// Opens an http:// or https:// address (lower-case prefix, nothing trimmed) in the default browser.
CommandResult open_url(UrlOpener& opener, const std::string& url);

}  // namespace qn
