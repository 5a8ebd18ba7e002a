#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace qn {

// The lowest port the user may move the gateway to; lower ports are reserved for system services.
inline constexpr std::uint16_t lowest_user_port = 1024;

// Accepts a port the user asks the gateway to listen on, or gives the message shown to the user.
std::expected<void, std::string> check_user_port(std::uint16_t port);

}  // namespace qn
