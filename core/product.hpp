// The product's name and version, and the user agent built from them for outbound requests.
#pragma once

#include <string>
#include <string_view>

namespace qn {

inline constexpr std::string_view product_name = "RariruzAdidav";
inline constexpr std::string_view product_version = QN_VERSION;

// The user agent that the gateway's client (and the web-service client) sends with every request.
inline std::string_view user_agent() {
    static const std::string agent = std::string(product_name) + "/" + std::string(product_version);
    return agent;
}

}  // namespace qn
