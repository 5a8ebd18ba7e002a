// What a request needs of a model, and the accounts it is tried on (with their upstream model), in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/records/account.hpp"

namespace qn {

// What a request asks of a model beyond its name.
struct RequestNeeds {
    bool tools = false;
    bool image = false;
};

// One account to try for a request: the account as it was when the request was resolved (it points into
// the state's account snapshot of that moment and keeps that snapshot alive), and the model name to send
// upstream.
struct Candidate {
    std::shared_ptr<const Account> account;
    std::string model;
};

// The candidates of one resolution in the order to try them. Shared and never changed, so that one list can
// serve every request that resolves the same way.
using CandidateList = std::shared_ptr<const std::vector<Candidate>>;

}  // namespace qn
