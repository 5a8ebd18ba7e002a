#pragma once

#include <expected>
#include <string>

namespace qn {

// Takes the result of a ledger write the gateway makes beside a request's answer and drops its failure on
// purpose: settling an attempt's row (discarded, or finished with its usage) and blocking an account after
// what its platform answered. By then the client's answer is decided, and it must not change because the
// bookkeeping failed. Such a failure costs little and does not last: a row left in flight counts as a
// request without tokens until the next start-up deletes it, and an account left unblocked is tried again
// and fails over again. The admission's writes are not of this kind: when they fail, the request is answered
// 500.
inline void best_effort_ledger_write(const std::expected<void, std::string>& /*result*/) {}

}  // namespace qn
