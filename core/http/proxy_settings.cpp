// Each variable is read in lower case first, then upper case; an empty one counts as unset.
#include "core/http/proxy_settings.hpp"

#include <cstdlib>

namespace qn {

namespace {

std::string first_set(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

ProxySettings ProxySettings::from_environment() {
    ProxySettings settings;
    settings.http_proxy = first_set("http_proxy", "HTTP_PROXY");
    settings.https_proxy = first_set("https_proxy", "HTTPS_PROXY");
    settings.all_proxy = first_set("all_proxy", "ALL_PROXY");
    settings.no_proxy = first_set("no_proxy", "NO_PROXY");
    return settings;
}

std::string_view ProxySettings::proxy_for_scheme(std::string_view scheme) const {
    const std::string& specific = scheme == "https" ? https_proxy : http_proxy;
    return specific.empty() ? std::string_view(all_proxy) : std::string_view(specific);
}

}  // namespace qn
