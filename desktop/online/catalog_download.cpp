// Downloads the catalog when the cached copy is stale or a refresh is asked for, else answers the one held.
#include "desktop/online/catalog_download.hpp"

#include "core/catalog/catalog_json.hpp"
#include "desktop/online/fetch_first.hpp"

namespace qn {

namespace {

// The catalog as get_catalog replies it, members in the writer's order.
nlohmann::ordered_json catalog_reply(const Catalog& catalog) {
    return nlohmann::ordered_json::parse(write_catalog(catalog));
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> get_catalog(
    CatalogSource source, OnlineEndpoints endpoints, bool refresh) {
    if (refresh || !source.file->is_fresh()) {
        auto text = co_await fetch_first(catalog_addresses(endpoints));
        if (!text) {
            if (refresh) co_return std::unexpected(std::move(text.error()));
        } else if (auto catalog = parse_catalog(*text); !catalog) {
            if (refresh) co_return std::unexpected(std::move(catalog.error()));
        } else {
            if (auto written = source.file->write(*text); !written)
                co_return std::unexpected(written.error());
            source.replace(*catalog);
            if (auto resynced = source.resync_accounts(*catalog); !resynced) {
                co_return std::unexpected(resynced.error());
            }
            co_return catalog_reply(*catalog);
        }
    }
    co_return catalog_reply(source.current());
}

}  // namespace qn
