// The owner of one in-flight ledger row, which sees that it is finished or discarded on every path.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/ledger/ledger.hpp"

namespace qn {

// Owns one in-flight ledger row so that it is finished or discarded on every path. Left unsettled, the
// destructor discards the row while nothing went upstream; once the request was sent it finishes the row
// with status 499 and the tokens seen so far, so the attempt still counts as a request.
class UsageRowGuard {
public:
    static constexpr std::uint16_t abandoned_status = 499;

    // Takes charge of a row already begun (the admission writes it in its own transaction).
    UsageRowGuard(std::shared_ptr<Ledger> ledger, std::int64_t row_id)
        : ledger_(std::move(ledger)), row_id_(row_id) {}
    UsageRowGuard(UsageRowGuard&& other) noexcept;
    UsageRowGuard& operator=(UsageRowGuard&& other) noexcept;
    UsageRowGuard(const UsageRowGuard&) = delete;
    UsageRowGuard& operator=(const UsageRowGuard&) = delete;
    ~UsageRowGuard();

    [[nodiscard]] std::int64_t row_id() const { return row_id_; }
    [[nodiscard]] bool settled() const { return ledger_ == nullptr; }

    // The request went upstream: from now on abandoning the row finishes it instead of discarding it.
    void mark_sent() { sent_ = true; }
    // The latest token counts seen in the answer (for a stream, the running totals).
    void note_tokens(std::int64_t prompt_tokens, std::int64_t completion_tokens) {
        prompt_tokens_ = prompt_tokens;
        completion_tokens_ = completion_tokens;
    }

    // Settles the row. Whatever the outcome, the guard no longer owns it; a second call does nothing.
    std::expected<void, std::string> finish(std::uint16_t status, std::int64_t prompt_tokens,
                                            std::int64_t completion_tokens);
    std::expected<void, std::string> discard();

private:
    // Settles the row as an abandoned attempt would: discarded before sending, 499 with the noted tokens
    // after.
    std::expected<void, std::string> abandon();
    void settle_quietly() noexcept;

    std::shared_ptr<Ledger> ledger_;  // null once settled
    std::int64_t row_id_ = 0;
    bool sent_ = false;
    std::int64_t prompt_tokens_ = 0;
    std::int64_t completion_tokens_ = 0;
};

}  // namespace qn
