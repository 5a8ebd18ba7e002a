// Settles the row once; a row dropped unsettled is discarded before sending and finished as 499 after.
#include "core/ledger/usage_row_guard.hpp"

#include <utility>

namespace qn {

UsageRowGuard::UsageRowGuard(UsageRowGuard&& other) noexcept
    : ledger_(std::move(other.ledger_)),
      row_id_(other.row_id_),
      sent_(other.sent_),
      prompt_tokens_(other.prompt_tokens_),
      completion_tokens_(other.completion_tokens_) {}

UsageRowGuard& UsageRowGuard::operator=(UsageRowGuard&& other) noexcept {
    if (this != &other) {
        settle_quietly();
        ledger_ = std::move(other.ledger_);
        row_id_ = other.row_id_;
        sent_ = other.sent_;
        prompt_tokens_ = other.prompt_tokens_;
        completion_tokens_ = other.completion_tokens_;
    }
    return *this;
}

UsageRowGuard::~UsageRowGuard() {
    settle_quietly();
}

std::expected<void, std::string> UsageRowGuard::finish(std::uint16_t status, std::int64_t prompt_tokens,
                                                       std::int64_t completion_tokens) {
    if (!ledger_) {
        return {};
    }
    const std::shared_ptr<Ledger> ledger = std::move(ledger_);
    return ledger_finish(*ledger, row_id_, status, prompt_tokens, completion_tokens);
}

std::expected<void, std::string> UsageRowGuard::discard() {
    if (!ledger_) {
        return {};
    }
    const std::shared_ptr<Ledger> ledger = std::move(ledger_);
    return ledger_discard(*ledger, row_id_);
}

std::expected<void, std::string> UsageRowGuard::abandon() {
    return sent_ ? finish(abandoned_status, prompt_tokens_, completion_tokens_) : discard();
}

void UsageRowGuard::settle_quietly() noexcept {
    // A destructor cannot report; a row that could not be settled here is left for the next start-up,
    // which deletes rows without a status.
    try {
        (void)abandon();
    } catch (...) {
    }
}

}  // namespace qn
