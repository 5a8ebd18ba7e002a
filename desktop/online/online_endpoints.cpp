// The production addresses compiled in, and each document's two download addresses.
#include "desktop/online/online_endpoints.hpp"

#ifndef QN_SERVICE_BASE
// Supplies the hosts fixed at compile time and joins them with document paths into ordered
// download lists, which a caller such as get_model_square passes to fetch_first.
#define QN_SERVICE_BASE ""
#endif

namespace qn {

namespace {
constexpr const char* raw_file_host = "https://raw.githubusercontent.com";
constexpr const char* mirror_host = "https://cdn.jsdelivr.net";
constexpr const char* openrouter_host = "https://openrouter.ai";
constexpr const char* service_base = QN_SERVICE_BASE;
}  // namespace

OnlineEndpoints production_endpoints() {
    // The values follow the field order of OnlineEndpoints; as they have one type, a swap would
    // still compile.
    return {raw_file_host, mirror_host, openrouter_host, service_base};
}

}  // namespace qn

namespace qn {

std::vector<std::string> catalog_addresses(const OnlineEndpoints& endpoints) {
    // The hosts spell the same location differently: "dist" is a path segment on the first and
    // follows "@" on the mirror.
    return {endpoints.raw_file_host + "/RariruzAdidav/catalog/dist/catalog.json",
            endpoints.mirror_host + "/gh/RariruzAdidav/catalog@dist/catalog.json"};
}

std::vector<std::string> model_directory_addresses(const OnlineEndpoints& endpoints) {
    return {endpoints.raw_file_host + "/RariruzAdidav/catalog/dist/models.json",
            endpoints.mirror_host + "/gh/RariruzAdidav/catalog@dist/models.json"};
}

}  // namespace qn
