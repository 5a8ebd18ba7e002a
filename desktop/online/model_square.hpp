// The page's get_model_square command: the model directory from models.json, the built-in copy or a download.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/records/model_directory.hpp"
#include "desktop/online/cached_document.hpp"
#include "desktop/online/online_endpoints.hpp"

namespace qn {

// What get_model_square needs of the application: the cached file, the built-in document for when the file
// cannot be read, and the gateway's model directory (`install` replaces it).
struct ModelDirectorySource {
    std::shared_ptr<CachedDocument> file;  // models.json in the data folder
    std::string builtin_text;
    std::function<void(std::vector<ModelEntry>)> install;
};

// The page command get_model_square: the whole model-directory document. While models.json is fresh (and
// `refresh` is false) it is read from the file (or the built-in document when the file cannot be read);
// otherwise it is downloaded, written to models.json and installed in the gateway. Without `refresh` a
// failed download or a text that is not JSON falls back to the local answer; a failed write is always
// reported.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> get_model_square(
    ModelDirectorySource source, OnlineEndpoints endpoints, bool refresh);

}  // namespace qn
