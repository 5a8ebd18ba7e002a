// One upstream attempt as the usage page lists it, and the JSON array the page gets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qn {

// One upstream attempt as listed on the usage page.
struct RequestRow {
    std::string account_id;
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    std::optional<std::string> model;
    std::optional<std::int64_t> status;  // absent while the attempt is in flight
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;

    friend bool operator==(const RequestRow&, const RequestRow&) = default;
};

// Compact JSON array of the rows in the order given, each an object with the six fields in declaration
// order; absent values are null.
std::string request_rows_json(std::span<const RequestRow> rows);

}  // namespace qn
