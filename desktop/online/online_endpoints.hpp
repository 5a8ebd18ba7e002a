// Every outside address the online services use, and the download addresses built from them.
#pragma once

#include <string>
#include <vector>

namespace qn {

// Every outside address the online services talk to. The program always uses production_endpoints();
// tests hand the services loopback fakes instead. Nothing in the environment or the settings can change
// these addresses.
struct OnlineEndpoints {
    std::string raw_file_host;    // the code-hosting site's raw-file host (scheme and host, no trailing "/")
    std::string mirror_host;      // the CDN mirror of the catalog repository
    std::string openrouter_host;  // OpenRouter's authorization and key-exchange host
    std::string service_base;     // the product's web service; empty: the service is unavailable
};

// The addresses compiled into this build. The web-service base comes from the build option
// QN_SERVICE_BASE and is empty unless a build sets it.
[[nodiscard]] OnlineEndpoints production_endpoints();

}  // namespace qn

namespace qn {

// The download addresses of the provider catalog and of the model directory, in the order they are tried.
[[nodiscard]] std::vector<std::string> catalog_addresses(const OnlineEndpoints& endpoints);
[[nodiscard]] std::vector<std::string> model_directory_addresses(const OnlineEndpoints& endpoints);

}  // namespace qn
