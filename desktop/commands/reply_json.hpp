// Command replies made from the record writers' compact JSON, members kept in the writer's order.
#pragma once

#include <string_view>

#include "core/records/account.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// A reply made from the compact text of a record writer, its members in the writer's order.
[[nodiscard]] ReplyJson reply_from_text(std::string_view text);

// An account as replies carry it: the record writer's compact form.
[[nodiscard]] ReplyJson account_reply(const Account& account);

}  // namespace qn
