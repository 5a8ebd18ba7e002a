// Answering the window's requests for page files from the packed table, with content type and page policy.
#pragma once

#include "desktop/assets/asset_table.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The answer to one request of the window for a page file.
struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    // Set only on HTML pages.
    std::optional<std::string> content_security_policy;
};

// Answers a request path of our own origin from the table: the path is percent-decoded; an unknown path
// falls back to path + ".html", path + "/index.html" and finally the page "/index.html", so the page is
// served for anything it does not know. The content type follows the requested path's extension. Only a
// table without "/index.html" (or with a corrupt entry) gives a 500 answer.
AssetResponse serve_asset(const AssetTable& table, std::string_view request_path,
                          std::string_view content_security_policy);

// The request path as the table knows it, without its leading "/": one trailing "/" dropped, then
// percent-decoded, then one leading "/" dropped; empty becomes "index.html".
std::string normalize_asset_path(std::string_view request_path);

// The content type for a served file: by the requested path's extension, else by the data's signature.
std::string asset_content_type(std::string_view requested_path, std::string_view data);

}  // namespace qn
