// The literal paths first, then the /v1/ catch-all with its path decoded and checked.
#include "core/gateway/route_table.hpp"

#include <optional>

#include "core/text/utf8_lossy.hpp"

namespace qn {

namespace {

// Sorts a request line into a route or a refusal, comparing exact paths before falling back to the
// /v1/ prefix. match_route cuts the query and compares the raw path with the literals; just the
// part after the prefix is decoded, so POST /v1/%6Dodels goes to the catch-all with the path
// "models". A known path with the wrong method gives a 405 that names the accepted ones.
bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Whole segments are compared, so "a..b" passes while "a/.." is caught on the last round,
        // where no slash follows.
        if (segment == "." || segment == "..") return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

RouteRefusal not_found() {
    return {404, {}, {}};
}
RouteRefusal wrong_method(std::string allow) {
    return {405, {}, std::move(allow)};
}

std::variant<RouteMatch, RouteRefusal> get_route(std::string_view method, Route route) {
    if (method == "GET" || method == "HEAD") return RouteMatch{route, {}};
    return wrong_method("GET,HEAD");
}

std::variant<RouteMatch, RouteRefusal> post_route(std::string_view method, Route route) {
    if (method == "POST") return RouteMatch{route, {}};
    return wrong_method("POST");
}

}  // namespace

bool route_reads_body(Route route) {
    // A route added to the enum counts as reading no body until it is listed here.
    return route == Route::messages || route == Route::count_tokens || route == Route::openai_proxy;
}

std::variant<RouteMatch, RouteRefusal> match_route(std::string_view method, std::string_view target) {
    // Without a '?' find gives npos, and substr then keeps the whole target.
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/health") return get_route(method, Route::health);
    if (path == "/v1/models") return get_route(method, Route::list_models);
    if (path == "/v1/messages") return post_route(method, Route::messages);
    if (path == "/v1/messages/count_tokens") return post_route(method, Route::count_tokens);
    static constexpr std::string_view prefix = "/v1/";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return not_found();
    std::string captured = percent_decode(path.substr(prefix.size()));
    // Runs on the decoded text so that "%2e%2e/x" is seen as "../x", and before the method check,
    // so a GET for such a path gets 404, not 405.
    if (has_dot_segment(captured)) return not_found();
    // The captured path is only read for a request the route takes: another method is refused as such.
    if (method != "POST") return wrong_method("POST");
    if (!is_valid_utf8(captured)) return RouteRefusal{400, "Invalid URL: the path is not valid UTF-8", {}};
    return RouteMatch{Route::openai_proxy, std::move(captured)};
}

}  // namespace qn
