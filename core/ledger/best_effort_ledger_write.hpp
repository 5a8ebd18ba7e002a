// The one place where a ledger write's failure is dropped on purpose, and which writes may be.
#pragma once

#include <expected>
#include <string>

namespace qn {

// Takes the result of a ledger write made beside an answer and drops its failure on purpose: settling an
// attempt's row (discarded, or finished with its usage), blocking an account after what its platform
// answered, and setting or lifting the block a quota probe found. By then the client's answer (or the
// probe's result) is decided, and it must not change because the bookkeeping failed. Such a failure costs
// little and does not last: a row left in flight counts as a request without tokens until the next start-up
// deletes it, an account left unblocked is tried again and fails over again, and a block left in place ends
// at its time or with the next probe. The admission's writes are not of this kind: when they fail, the
// request is answered 500.
inline void best_effort_ledger_write(const std::expected<void, std::string>& /*result*/) {}

}  // namespace qn
