// Downloads the model directory when the copy is stale or a refresh is asked for, else reads the local one.
#include "desktop/online/model_square.hpp"

#include "core/fs/atomic_file.hpp"
#include "core/json/outside_json.hpp"
#include "core/text/utf8_lossy.hpp"
#include "desktop/online/fetch_first.hpp"

namespace qn {

namespace {

// models.json as it stands, or the built-in document when the file is missing, unreadable or not UTF-8.
std::expected<nlohmann::json, std::string> local_model_directory(const ModelDirectorySource& source) {
    auto text = read_whole_file(source.file->path());
    if (text && is_valid_utf8(*text)) return parse_outside_json(*text);
    return parse_outside_json(source.builtin_text);
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> get_model_square(
    ModelDirectorySource source, OnlineEndpoints endpoints, bool refresh) {
    if (refresh || !source.file->is_fresh()) {
        auto text = co_await fetch_first(model_directory_addresses(endpoints));
        if (!text) {
            if (refresh) co_return std::unexpected(std::move(text.error()));
        } else if (auto document = parse_outside_json(*text); !document) {
            if (refresh) co_return std::unexpected(std::move(document.error()));
        } else {
            if (auto written = source.file->write(*text); !written)
                co_return std::unexpected(written.error());
            source.install(parse_model_directory(*document));
            co_return std::move(*document);
        }
    }
    co_return local_model_directory(source);
}

}  // namespace qn
