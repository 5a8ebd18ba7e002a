// How the HTTP client follows a redirect, and the origin of a URL that decides which headers go along.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/http/http_types.hpp"

namespace qn {

// Parts of an absolute http or https URL that decide its origin.
struct UrlOrigin {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string port;    // explicit or the scheme's default
    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// Parses an absolute URL and accepts only http and https.
std::expected<UrlOrigin, HttpError> http_url_origin(std::string_view url);

// True for the statuses whose Location the client follows.
bool is_followed_redirect(int status);

// The request to send after a redirect answer `status` with `location` to `current`: the location is
// resolved against the current URL; only http and https targets are followed and never from https to
// http; 301, 302 (for POST) and 303 turn into a GET without body; 307 and 308 keep method and body; a
// target of another origin loses the Authorization and x-api-key headers.
std::expected<HttpRequest, HttpError> follow_redirect(const HttpRequest& current, int status,
                                                      std::string_view location);

}  // namespace qn
