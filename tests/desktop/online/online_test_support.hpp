// How the online tests reach their loopback fakes: no proxy from the environment, a port nothing listens on.
#pragma once

#include <stdlib.h>

#include <string>

#include "desktop/online/online_endpoints.hpp"

namespace qn::test {

// The online services read proxies from the environment; loopback fakes must be reached directly.
inline void clear_proxy_environment() {
    for (const char* name :
         {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"}) {
        ::unsetenv(name);
    }
}

// An address where nothing listens: connections are refused at once.
inline constexpr const char* refused_host = "http://127.0.0.1:1";

}  // namespace qn::test
