// Ids are checked byte by byte; a new one takes the first free number after the provider id.
#include "core/records/account_id.hpp"

#include <algorithm>

namespace qn {

std::expected<void, std::string> check_account_id(std::string_view id) {
    if (id == reserved_credential_user) {
        return std::unexpected("账号 ID " + std::string(reserved_credential_user) +
                               " 是程序保留的名字，不能使用");
    }
    const bool usable = std::ranges::all_of(id, [](char c) { return c > ' ' && c < 0x7f && c != '/'; });
    if (!usable) return std::unexpected(std::string("账号 ID 不能含控制字符、非 ASCII 字符、空白或 /"));
    return {};
}

std::string new_account_id(std::string_view provider_id, std::span<const Account> accounts) {
    const auto taken = [&](std::string_view id) {
        return std::ranges::any_of(accounts, [&](const Account& a) { return a.id == id; });
    };
    std::string id(provider_id);
    for (unsigned long long n = 2; taken(id); ++n) id = std::string(provider_id) + "-" + std::to_string(n);
    return id;
}

}  // namespace qn
