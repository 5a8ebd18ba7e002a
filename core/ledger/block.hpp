// An account's block as the ledger keeps it: the time it ends and why it was set.
#pragma once

#include <string>

#include "core/time/utc_time.hpp"

namespace qn {

// The current block of one account: no request goes to it before `until`.
struct Block {
    UtcTime until;
    std::string reason;  // empty when none was stored

    friend bool operator==(const Block&, const Block&) = default;
};

}  // namespace qn
