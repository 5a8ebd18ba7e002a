// What the HTTP client's engine applies to every transfer: user agent, connect time-out, proxies, redirects.
#pragma once

#include <chrono>
#include <string>

#include "core/http/proxy_settings.hpp"

namespace qn::http_detail {

struct EngineSettings {
    std::string user_agent;  // empty: none is sent
    std::chrono::milliseconds connect_timeout{10'000};
    ProxySettings proxies;
    int max_redirects = 10;
};

}  // namespace qn::http_detail
