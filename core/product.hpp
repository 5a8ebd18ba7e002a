#pragma once

#include <string_view>

namespace qn {

inline constexpr std::string_view product_name = "RariruzAdidav";
inline constexpr std::string_view product_version = QN_VERSION;

// The user agent of every outbound request of the gateway's client.
std::string_view user_agent();

}  // namespace qn
