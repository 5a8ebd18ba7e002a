// URLs are resolved and taken apart with curl's URL API, the same parser the transfers use.
#include "core/http/redirect_policy.hpp"

#include <memory>

#include <curl/curl.h>

#include "core/text/ascii_case.hpp"

namespace qn {

namespace {

// Works out the origin of a URL, and turns a redirect answer into the next request to send. Both
// jobs load the URL into a curl handle and read it back through the same helpers, so a first URL
// and a redirect target pass the same http-or-https check. Following a redirect uses one handle
// throughout: the old origin must be read before the location is set over it. Hops are not counted
// here.
struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::expected<std::string, HttpError> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::unexpected(HttpError{"invalid URL"});
    std::string result(text);
    // Curl allocated the text, so it goes back through curl_free once copied.
    curl_free(text);
    return result;
}

std::expected<UrlOrigin, HttpError> origin_of(CURLU* url) {
    auto scheme = url_part(url, CURLUPART_SCHEME, 0);
    auto host = url_part(url, CURLUPART_HOST, 0);
    // The flag fills in the scheme's own port when the URL names none, so an https URL without a
    // port and one with :443 give the same origin.
    auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::unexpected(HttpError{"invalid URL"});
    UrlOrigin origin{ascii_lowercase(*scheme), ascii_lowercase(*host), *port};
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::unexpected(HttpError{"unsupported URL scheme (only http and https are allowed)"});
    }
    return origin;
}

}  // namespace

std::expected<UrlOrigin, HttpError> http_url_origin(std::string_view url) {
    UrlHandle handle(curl_url());
    if (!handle) return std::unexpected(HttpError{"out of memory"});
    const std::string text(url);
    // c_str() would end at an embedded NUL and curl would see a shorter URL than the caller gave.
    // The flag lets other schemes parse, so that origin_of can refuse them with its own message.
    if (text.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::unexpected(HttpError{"invalid URL"});
    }
    return origin_of(handle.get());
}

bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::expected<HttpRequest, HttpError> follow_redirect(const HttpRequest& current, int status,
                                                      std::string_view location) {
    UrlHandle handle(curl_url());
    if (!handle) return std::unexpected(HttpError{"out of memory"});
    if (curl_url_set(handle.get(), CURLUPART_URL, current.url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::unexpected(HttpError{"invalid URL"});
    }
    auto from = origin_of(handle.get());
    if (!from) return std::unexpected(from.error());
    const std::string target_text(location);
    // The handle still holds the current URL, so a relative location resolves against it: from the
    // path /a/x, "b" gives /a/b and "/b" gives /b.
    if (target_text.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, target_text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return std::unexpected(HttpError{"invalid redirect location"});
    }
    auto to = origin_of(handle.get());
    if (!to) return std::unexpected(HttpError{"redirect to an unsupported URL scheme refused"});
    if (from->scheme == "https" && to->scheme == "http") {
        return std::unexpected(HttpError{"redirect from https to http refused"});
    }
    auto resolved = url_part(handle.get(), CURLUPART_URL, 0);
    if (!resolved) return std::unexpected(resolved.error());

    HttpRequest next = current;
    next.url = std::move(*resolved);
    // A POST answered by 302 becomes a GET, while a PUT keeps its method and body. 303 turns
    // everything but HEAD into a GET; 307 and 308 change nothing.
    const bool becomes_get =
        current.method != "HEAD" &&
        (status == 303 || ((status == 301 || status == 302) && current.method == "POST"));
    if (becomes_get) {
        next.method = "GET";
        next.body.clear();
        // These two describe the body that was just dropped.
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    if (!(*from == *to)) {
        // Removed from the request that is returned, so if the next hop starts from it they stay
        // gone, even on a way back to the first origin.
        next.headers.remove("Authorization");
        next.headers.remove("x-api-key");
    }
    return next;
}

}  // namespace qn
