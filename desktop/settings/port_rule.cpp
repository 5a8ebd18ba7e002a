/*
 * Compares the port with lowest_user_port: 1023 gets the message, 1024 passes.
 */
#include "desktop/settings/port_rule.hpp"

namespace qn {

std::expected<void, std::string> check_user_port(std::uint16_t port) {
    if (port < lowest_user_port) return std::unexpected(std::string("请使用 1024 以上的端口"));
    return {};
}

}  // namespace qn
