// The page's get_catalog command and what it needs of the application: the cached file and the held catalog.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/catalog/catalog.hpp"
#include "desktop/online/cached_document.hpp"
#include "desktop/online/online_endpoints.hpp"

namespace qn {

// What get_catalog needs of the application: the cached file and the catalog held in memory. `current`
// copies the held catalog and `replace` swaps it, each under the catalog lock only; `resync_accounts`
// re-derives the accounts from a new catalog (taking the accounts lock after the catalog lock is released).
struct CatalogSource {
    std::shared_ptr<CachedDocument> file;  // catalog.json in the data folder
    std::function<Catalog()> current;
    std::function<void(Catalog)> replace;
    std::function<std::expected<void, std::string>(const Catalog&)> resync_accounts;
};

// The page command get_catalog: the held catalog while catalog.json is fresh (and `refresh` is false);
// otherwise a download, which once parsed is written to catalog.json, swapped in and used to re-derive the
// accounts. Without `refresh` a failed download or an unparsable text falls back to the held catalog; a
// failed write is always reported.
boost::asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> get_catalog(
    CatalogSource source, OnlineEndpoints endpoints, bool refresh);

}  // namespace qn
