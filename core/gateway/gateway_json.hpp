// How the gateway writes every JSON document it sends: compact, keys sorted, invalid UTF-8 replaced.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qn {

// The gateway's form of a JSON document: compact, each object's keys in byte order (nlohmann::json keeps
// them sorted), non-ASCII text written raw. Invalid UTF-8 in a string becomes U+FFFD rather than failing.
inline std::string gateway_json_dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qn
