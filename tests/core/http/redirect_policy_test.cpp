// Tests of following a redirect: keys kept only within the origin, refused schemes, the method per status.
#include "core/http/redirect_policy.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

// Builds the request that the tests redirect; they then check what follow_redirect makes of it for
// a status and a location: the next request, or an error when the target is refused. It is a POST
// with a body, two headers that carry keys and two that do not, so one call shows both what a
// redirect drops and what it keeps.
HttpRequest post_with_keys(std::string url) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = "{}";
    request.headers = {{"Authorization", "Bearer k"},
                       {"x-api-key", "k"},
                       {"Content-Type", "application/json"},
                       {"anthropic-version", "2023-06-01"}};
    return request;
}

TEST(RedirectPolicy, KeysStayOnlyWithinTheOrigin) {
    const struct {
        const char* location;
        // Relative forms resolve against the starting url: "other" replaces the last segment of
        // /v1/chat, and "//evil.example/x" takes over just the scheme.
        const char* resolved;
        // An origin is scheme, host and port. API.example.com:443 is still the same one, as host
        // case does not count and 443 is the https default; port 8443 is another.
        bool keeps_keys;
    } cases[] = {
        {"/v2/chat", "https://api.example.com/v2/chat", true},
        {"other", "https://api.example.com/v1/other", true},
        {"https://API.example.com:443/x", "https://API.example.com:443/x", true},
        {"https://api.example.com:8443/x", "https://api.example.com:8443/x", false},
        {"https://evil.example/x", "https://evil.example/x", false},
        {"//evil.example/x", "https://evil.example/x", false},
    };
    for (const auto& c : cases) {
        auto next = follow_redirect(post_with_keys("https://api.example.com/v1/chat"), 307, c.location);
        ASSERT_TRUE(next) << c.location << ": " << next.error().text;
        EXPECT_EQ(next->url, c.resolved);
        EXPECT_EQ(next->headers.contains("Authorization"), c.keeps_keys) << c.location;
        // Asked for in another letter case than it was set in, so header names must match
        // regardless of case.
        EXPECT_EQ(next->headers.contains("X-API-KEY"), c.keeps_keys) << c.location;
        EXPECT_EQ(next->headers.find("anthropic-version"), "2023-06-01");
        EXPECT_EQ(next->method, "POST");
        EXPECT_EQ(next->body, "{}");
    }
}

TEST(RedirectPolicy, SchemesAndDowngradesRefused) {
    // Refused although the host is the same, because the request would go on unencrypted.
    EXPECT_FALSE(follow_redirect(post_with_keys("https://a.example/x"), 302, "http://a.example/y"));
    EXPECT_FALSE(follow_redirect(post_with_keys("http://a.example/x"), 302, "ftp://a.example/y"));
    EXPECT_FALSE(follow_redirect(post_with_keys("http://a.example/x"), 302, "file:///etc/passwd"));
    auto upgrade = follow_redirect(post_with_keys("http://a.example/x"), 308, "https://a.example/x");
    ASSERT_TRUE(upgrade);
    EXPECT_FALSE(upgrade->headers.contains("Authorization"));  // another origin (scheme and port differ)
    EXPECT_FALSE(http_url_origin("ftp://a.example/"));
    EXPECT_FALSE(http_url_origin("not a url"));
    EXPECT_TRUE(http_url_origin("HTTP://A.example"));
}

TEST(RedirectPolicy, MethodChangesFollowTheStatus) {
    const struct {
        int status;
        const char* method;
    } cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases) {
        auto next = follow_redirect(post_with_keys("http://a.example/x"), c.status, "/y");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->method, c.method) << c.status;
        // A redirect turned into GET loses the body and its Content-Type together; 307 and 308
        // repeat the POST with both.
        EXPECT_EQ(next->body.empty(), std::string(c.method) == "GET") << c.status;
        EXPECT_EQ(next->headers.contains("Content-Type"), std::string(c.method) == "POST") << c.status;
    }
    // The change to GET on 302 applies to POST but not to PUT.
    HttpRequest put = post_with_keys("http://a.example/x");
    put.method = "PUT";
    EXPECT_EQ(follow_redirect(put, 302, "/y")->method, "PUT");
}

}  // namespace
}  // namespace qn
