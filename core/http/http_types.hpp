// An outbound HTTP request as the client takes it, and the transport failure it may end in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/http/header_map.hpp"

namespace qn {

// One outbound request. `body` is sent as is (with no Content-Type unless `headers` names one).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderMap headers;
    std::string body;
    // Limit for the whole exchange, body included; none by default.
    std::optional<std::chrono::milliseconds> total_timeout;
};

// A transport failure (no connection, TLS failure, refused URL or header value, broken exchange, time
// limit), as one text for the user. It never holds a header value.
struct HttpError {
    std::string text;
};

}  // namespace qn
