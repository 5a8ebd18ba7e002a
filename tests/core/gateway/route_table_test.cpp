// Tests of the route table and the upstream path: which method and target reach which route or refusal (dot
// segments, bad escapes), and how the forwarded path is re-encoded and joined to the base.
#include "core/gateway/route_table.hpp"

#include <gtest/gtest.h>

#include "core/gateway/upstream_path.hpp"

namespace qn {
namespace {

// Drives match_route with a table of requests and compares each result, a variant that holds
// either a RouteMatch or a RouteRefusal, with the expected outcome. A status of 200 in a row
// selects the match branch of the loop; other statuses select the refusal branch, where the body
// and the allow value are checked too. The remaining tests pin which routes read a body and how a
// captured path is escaped and joined to a base. Together they fix the round trip of a path:
// decoded when it is captured, escaped again before it goes upstream.
struct RouteCase {
    const char* method;
    // The raw target, escapes and query included: match_route has to cut the query and decode the
    // rest itself.
    const char* target;
    unsigned status;   // 200: routed
    // Refusal rows leave this as {}, and the loop doesn't read it for them.
    Route route;       // when routed
    const char* path;  // captured path when routed to the catch-all
};

TEST(RouteTable, MatchesRoutesMethodsAndPaths) {
    // Dot segments are judged after decoding, so `%2e%2E` is refused like `..`, while `...` is an
    // ordinary name. A malformed escape such as `%zz` stays as text, but a well-formed one whose
    // bytes aren't valid UTF-8 gives 400.
    const RouteCase cases[] = {
        {"GET", "/health", 200, Route::health, ""},
        {"HEAD", "/health", 200, Route::health, ""},
        {"POST", "/health", 405, {}, ""},
        {"GET", "/health/", 404, {}, ""},
        {"GET", "/v1/models", 200, Route::list_models, ""},
        {"GET", "/v1/models?x=1", 200, Route::list_models, ""},
        {"POST", "/v1/models", 405, {}, ""},
        {"POST", "/v1/messages", 200, Route::messages, ""},
        {"GET", "/v1/messages", 405, {}, ""},
        {"POST", "/v1/messages/count_tokens", 200, Route::count_tokens, ""},
        {"PUT", "/v1/messages/count_tokens", 405, {}, ""},
        {"POST", "/v1/chat/completions", 200, Route::openai_proxy, "chat/completions"},
        {"POST", "/v1/chat/completions?api-version=2&x=%41", 200, Route::openai_proxy, "chat/completions"},
        {"GET", "/v1/chat/completions", 405, {}, ""},
        {"POST", "/v1/%6Dodels", 200, Route::openai_proxy, "models"},  // literals match undecoded paths
        {"POST", "/v1/a%20b/%E4%BD%A0", 200, Route::openai_proxy, "a b/\xE4\xBD\xA0"},
        {"POST", "/v1/a%2Fb%3Fc", 200, Route::openai_proxy, "a/b?c"},
        {"POST", "/v1/100%", 200, Route::openai_proxy, "100%"},
        {"POST", "/v1/%zz", 200, Route::openai_proxy, "%zz"},
        {"POST", "/v1/messages/", 200, Route::openai_proxy, "messages/"},
        {"POST", "/v1/a//b", 200, Route::openai_proxy, "a//b"},
        {"POST", "/v1/", 404, {}, ""},
        {"POST", "/v1", 404, {}, ""},
        {"GET", "/", 404, {}, ""},
        {"POST", "/v2/chat/completions", 404, {}, ""},
        {"POST", "/v1/../health", 404, {}, ""},
        {"POST", "/v1/chat/./completions", 404, {}, ""},
        {"POST", "/v1/chat/%2e%2E/x", 404, {}, ""},
        {"POST", "/v1/a/..", 404, {}, ""},
        {"GET", "/v1/./x", 404, {}, ""},  // unknown route, whatever the method
        {"POST", "/v1/a/...", 200, Route::openai_proxy, "a/..."},
        {"POST", "/v1/%FF", 400, {}, ""},
        {"GET", "/v1/%FF", 405, {}, ""},         // the method is refused before the path is read
        {"POST", "/v1/%C0%AF", 400, {}, ""},     // overlong encoding of '/'
        {"POST", "/v1/%ED%A0%80", 400, {}, ""},  // surrogate
    };
    for (const auto& c : cases) {
        // A failed check reports only its own line, so the trace adds the method and target of the
        // row.
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const auto result = match_route(c.method, c.target);
        if (c.status == 200) {
            // std::get below throws on the wrong alternative, so a mismatch has to end the test
            // here.
            ASSERT_TRUE(std::holds_alternative<RouteMatch>(result));
            EXPECT_EQ(std::get<RouteMatch>(result).route, c.route);
            EXPECT_EQ(std::get<RouteMatch>(result).path, c.path);
        } else {
            ASSERT_TRUE(std::holds_alternative<RouteRefusal>(result));
            const auto& refusal = std::get<RouteRefusal>(result);
            EXPECT_EQ(refusal.status, c.status);
            if (c.status == 400) {
                EXPECT_TRUE(refusal.body.starts_with("Invalid URL: ")) << refusal.body;
            } else {
                EXPECT_EQ(refusal.body, "");
            }
            // Comparing two booleans checks both directions: a 405 without allowed methods fails,
            // and so does a 404 that lists some.
            EXPECT_EQ(refusal.allow.empty(), c.status != 405);
        }
    }
}

TEST(RouteTable, OnlyThePostRoutesReadBodies) {
    // Nothing walks over the enum, so a new route needs its own line here.
    EXPECT_FALSE(route_reads_body(Route::health));
    EXPECT_FALSE(route_reads_body(Route::list_models));
    EXPECT_TRUE(route_reads_body(Route::messages));
    EXPECT_TRUE(route_reads_body(Route::count_tokens));
    EXPECT_TRUE(route_reads_body(Route::openai_proxy));
}

TEST(UpstreamPath, ReencodesEveryByteThatCouldChangeTheAddress) {
    // A literal percent sign must become `%25`, or the upstream would decode the path a second
    // time. A leading `@` can stay, because the join puts a slash before it and it can't be read
    // as user info in front of a host.
    const struct {
        const char* decoded;
        const char* encoded;
    } cases[] = {
        {"chat/completions", "chat/completions"},
        {"a-b_c.d~e/f:g@h!$&'()*+,;=", "a-b_c.d~e/f:g@h!$&'()*+,;="},
        {"x?y#z", "x%3Fy%23z"},
        {"100%", "100%25"},
        {"a b\\c", "a%20b%5Cc"},
        {"\r\n\x01", "%0D%0A%01"},
        {"\xE4\xBD\xA0", "%E4%BD%A0"},
        {"@evil.example/x", "@evil.example/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_upstream_path(c.decoded), c.encoded) << c.decoded;
}

TEST(UpstreamPath, JoinsBaseAndPathWithOneSlash) {
    EXPECT_EQ(upstream_url("https://api.example.com/v1", "chat/completions"),
              "https://api.example.com/v1/chat/completions");
    // The base is used as written: its own trailing slash isn't folded into the one the join adds.
    EXPECT_EQ(upstream_url("https://api.example.com/v1/", "chat/completions"),
              "https://api.example.com/v1//chat/completions");
    // A decoded "?" stays part of the path instead of starting a query.
    EXPECT_EQ(upstream_url("http://h/v1", "a?key=1#f"), "http://h/v1/a%3Fkey=1%23f");
}

}  // namespace
}  // namespace qn
