// Replies made from the text of the record writers.
#include "desktop/commands/reply_json.hpp"

#include <string>

#include "core/records/account_json.hpp"

namespace qn {

ReplyJson reply_from_text(std::string_view text) {
    return ReplyJson::parse(text);
}

ReplyJson account_reply(const Account& account) {
    std::string text;
    write_account(text, account);
    return reply_from_text(text);
}

}  // namespace qn
