// The outbound proxies, read from the environment variables and handed to curl explicitly.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Outbound proxies as the usual environment variables give them. Curl reads most of these itself but
// ignores the upper-case HTTP_PROXY, so the client reads them all here and hands curl the result.
struct ProxySettings {
    std::string http_proxy;   // http_proxy, else HTTP_PROXY
    std::string https_proxy;  // https_proxy, else HTTPS_PROXY
    std::string all_proxy;    // all_proxy, else ALL_PROXY
    std::string no_proxy;     // no_proxy, else NO_PROXY (curl's list syntax: comma-separated hosts, "*")

    // The variables as they are now; an empty variable counts as unset.
    static ProxySettings from_environment();

    // The proxy for a URL of this scheme ("http" or "https"); empty for a direct connection. Whether a
    // host is exempt through no_proxy is curl's decision.
    [[nodiscard]] std::string_view proxy_for_scheme(std::string_view scheme) const;
};

}  // namespace qn
