// The gateway's routes, and matching a request line to one of them or to the 404, 405 or 400 it gets.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/text/percent_decode.hpp"

namespace qn {

// The gateway's routes. Literal paths win over the catch-all under /v1/.
enum class Route {
    health,        // GET /health
    list_models,   // GET /v1/models
    messages,      // POST /v1/messages
    count_tokens,  // POST /v1/messages/count_tokens
    openai_proxy,  // POST /v1/{*path}
};

struct RouteMatch {
    Route route;
    std::string path;  // openai_proxy: the percent-decoded path after "/v1/", without the query
};

// A request the route table answers by itself: 404 and 405 with an empty body (405 carries `allow`),
// 400 with a plain-text `body`.
struct RouteRefusal {
    unsigned status;
    std::string body;
    std::string allow;
};

// Matches a request line. The query string is ignored; GET routes also answer HEAD. A catch-all path
// whose decoding is not UTF-8 is refused with 400; one with a "." or ".." segment is unknown (404).
std::variant<RouteMatch, RouteRefusal> match_route(std::string_view method, std::string_view target);

// True when the route reads the request body (and so falls under the body limit).
bool route_reads_body(Route route);

}  // namespace qn
