#pragma once

#include <string_view>

namespace qn {

inline constexpr std::string_view product_name = "RariruzAdidav";
inline constexpr std::string_view product_version = QN_VERSION;

// The user agent that the gateway's client (and the web-service client) sends with every request.
std::string_view user_agent();

}  // namespace qn
