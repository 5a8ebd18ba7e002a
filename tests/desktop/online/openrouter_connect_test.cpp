// Tests of connecting OpenRouter by browser sign-in: the PKCE pair, the authorization address and exchange
// body, the full flow to a new account, failures after the callback, and a user who never comes back.
#include "desktop/online/openrouter_connect.hpp"

#include <array>
#include <mutex>

#include <gtest/gtest.h>

#include "core/catalog/catalog_json.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/account_json.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/online/base64url.hpp"
#include "desktop/online/pkce.hpp"
#include "tests/desktop/online/fake_browser.hpp"
#include "tests/desktop/online/online_test_support.hpp"
#include "tests/support/core/builtin_document.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/run_async.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::UpstreamScript;

// Tests the sign-in from its PKCE strings up to the whole flow. In the flow tests FakeBrowser
// receives the authorization address and requests the callback, a fake upstream answers the key
// exchange, and the hooks record the key and the refreshed account. The code travels from the
// callback into the exchange, the returned key into account creation, and the new account's id
// into the refresh. The browser's redirect query, the exchange script and create_error have to be
// set before connect, which returns when the flow has ended.
TEST(Pkce, Rfc7636TestVector) {
    const std::array<unsigned char, 32> octets{116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                               125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                               191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    const std::string verifier = base64url_encode(std::as_bytes(std::span(octets)));
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(pkce_s256(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshPairsOfFortyThreeCharacters) {
    const PkcePair first = pkce_challenge();
    const PkcePair second = pkce_challenge();
    // Base64url without padding carries 6 bits per character, so the 256 bits of 32 octets need 43
    // characters.
    EXPECT_EQ(first.verifier.size(), 43u);
    EXPECT_EQ(first.challenge, pkce_s256(first.verifier));
    EXPECT_NE(first.verifier, second.verifier);
}

TEST(OpenRouterAddresses, AuthorizationQueryAndExchangeBodyInTheirOrder) {
    const OnlineEndpoints endpoints{{}, {}, "https://or.example", {}};
    // The callback address is percent-encoded as a query value, colons and slashes included, while
    // "-" and "_" stay as they are. The text is compared whole, so the order of the pairs counts.
    EXPECT_EQ(openrouter_authorization_url(endpoints, "http://127.0.0.1:5000/callback/a-b_c", "CH-_1"),
              "https://or.example/auth?callback_url=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback%2Fa-b_c"
              "&code_challenge=CH-_1&code_challenge_method=S256&key_label=RariruzAdidav&limit=0.01");
    // The quote inside the code must come out escaped, and the members must keep this order, since
    // the body is compared as text.
    EXPECT_EQ(openrouter_key_exchange_body("c\"1", "v"),
              R"({"code":"c\"1","code_challenge_method":"S256","code_verifier":"v"})");
}

class OpenRouterConnectTest : public ::testing::Test {
protected:
    OpenRouterConnectTest() {
        test::clear_proxy_environment();
        // The hook below looks providers up in this catalog, so it has to be filled before the
        // first connect.
        auto parsed = parse_catalog(test::builtin_document_text("catalog.json"));
        EXPECT_TRUE(parsed);
        catalog = std::move(*parsed);
    }

    OpenRouterHooks hooks() {
        return {[this](std::string_view provider_id, std::string_view key,
                       const std::optional<std::string>& base_url) -> std::expected<Account, std::string> {
                    std::lock_guard lock(mutex);
                    // Recorded ahead of the error check, so the list also holds keys whose account
                    // was refused.
                    keys.emplace_back(key);
                    if (create_error) return std::unexpected(*create_error);
                    const Provider* provider = find_provider(catalog, provider_id);
                    if (provider == nullptr) return std::unexpected(std::string("no provider"));
                    // The id is the provider's id with "-1" added, which is where the
                    // "openrouter-1" expected below comes from.
                    return new_account(std::string(provider_id) + "-1", *provider, base_url, 0.9);
                },
                [this](std::string id) -> asio::awaitable<void> {
                    // The lock is held to the end of the coroutine, which is fine only because
                    // nothing is awaited in between.
                    std::lock_guard lock(mutex);
                    refreshed.push_back(std::move(id));
                    co_return;
                }};
    }

    std::expected<nlohmann::json, std::string> connect(std::chrono::steady_clock::duration limit = 10s) {
        // Only the OpenRouter address is filled in; it points both the authorization page and the
        // key exchange at the fake.
        const OnlineEndpoints endpoints{{}, {}, openrouter.base_url(), {}};
        return test::run_async(runtime.executor(), connect_openrouter(hooks(), browser, endpoints, limit));
    }

    Runtime runtime{2};
    FakeUpstream openrouter;
    // Its destructor joins the visit threads, so no callback request outlives the fixture.
    test::FakeBrowser browser;
    Catalog catalog;
    std::mutex mutex;
    std::vector<std::string> keys;
    std::vector<std::string> refreshed;
    std::optional<std::string> create_error;
};

TEST_F(OpenRouterConnectTest, FullFlowExchangesTheFirstCodeAndCreatesTheAccount) {
    openrouter.on("/api/v1/auth/keys", UpstreamScript::reply(200, R"({"key":"sk-or-v1-secret","extra":1})"));
    // With two codes in the callback, the first one has to win.
    browser.redirect_query = "code=first&code=second";
    browser.refusal = "no browser";  // ignored: the user may open the page by hand
    const auto reply = connect();
    ASSERT_TRUE(reply) << reply.error();

    ASSERT_EQ(browser.opened().size(), 1u);
    const std::string url = browser.opened()[0];
    ASSERT_TRUE(url.starts_with(openrouter.base_url() + "/auth?callback_url=http%3A%2F%2F127.0.0.1%3A"))
        << url;
    const auto query = parse_form_urlencoded(url.substr(url.find('?') + 1));
    // Five pairs in a fixed order; the checks below rely on the challenge being at index 1 and its
    // method at index 2.
    ASSERT_EQ(query.size(), 5u);
    EXPECT_EQ(query[1].first, "code_challenge");
    EXPECT_EQ(query[2], (std::pair<std::string, std::string>{"code_challenge_method", "S256"}));

    ASSERT_EQ(openrouter.request_count(), 1u);
    const auto exchange = openrouter.requests()[0];
    EXPECT_EQ(exchange.method, "POST");
    EXPECT_EQ(exchange.headers.find("Content-Type"), "application/json");
    EXPECT_FALSE(exchange.headers.contains("Authorization"));
    EXPECT_FALSE(exchange.headers.contains("User-Agent"));
    // The verifier is new on each run, so it is taken from the body that was sent and then used to
    // build the expected body.
    const auto body = nlohmann::ordered_json::parse(exchange.body);
    const std::string verifier = body["code_verifier"];
    EXPECT_EQ(exchange.body, openrouter_key_exchange_body("first", verifier));
    // Hashing the verifier sent to the exchange must give the challenge shown to the browser, or
    // the two halves come from different pairs.
    EXPECT_EQ(pkce_s256(verifier), query[1].second)
        << "the verifier matches the challenge sent to the browser";

    EXPECT_EQ(keys, std::vector<std::string>{"sk-or-v1-secret"});
    EXPECT_EQ(refreshed, std::vector<std::string>{"openrouter-1"});
    EXPECT_EQ((*reply)["id"], "openrouter-1");
    EXPECT_EQ((*reply)["provider_id"], "openrouter");
    EXPECT_EQ(reply->dump().find("sk-or"), std::string::npos) << "the key never reaches the page";
    // Calling pages() first joins the visit, so the answer is complete when it is checked.
    ASSERT_EQ(browser.pages().size(), 1u);
    EXPECT_TRUE(browser.pages()[0].starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(OpenRouterConnectTest, FailuresAfterTheCallback) {
    // The body holds a usable key, yet the 403 must decide the outcome. The changed reason phrase
    // shows that the error repeats the server's own words and not a standard text for the code.
    auto phrased = UpstreamScript::reply(403, R"({"key":"k"})");
    phrased.reason = "Code Used";
    struct Case {
        std::string query;
        UpstreamScript exchange;
        std::optional<std::string> create_error;
        std::string error_start;
    };
    // A missing code fails before any exchange. A key that is a number, null or in an array counts
    // as no key, while a blank string is passed on and refused by the create hook.
    const Case cases[] = {
        {"state=1", UpstreamScript::reply(200, R"({"key":"k"})"), {}, "回调里没有 code，可能取消了授权"},
        {"code=c", UpstreamScript::reply(200, R"({"key":7})"), {}, "OpenRouter 没有返回 key"},
        {"code=c", UpstreamScript::reply(200, R"({"key":null})"), {}, "OpenRouter 没有返回 key"},
        {"code=c", UpstreamScript::reply(200, R"(["key"])"), {}, "OpenRouter 没有返回 key"},
        {"code=c",
         UpstreamScript::reply(403, R"({"key":"k"})"),
         {},
         "HTTP status client error (403 Forbidden) for url ("},
        {"code=c", phrased, {}, "HTTP status client error (403 Code Used) for url ("},
        {"code=c", UpstreamScript::reply(200, "<html>"), {}, "[json.exception.parse_error"},
        {"code=c", UpstreamScript::reply(200, R"({"key":"  "})"), "Key 不能为空", "Key 不能为空"},
    };
    for (const auto& c : cases) {
        openrouter.on("/api/v1/auth/keys", c.exchange);
        browser.redirect_query = c.query;
        // Assigned in every round, so an error from one case can't leak into the next.
        create_error = c.create_error;
        const auto reply = connect();
        ASSERT_FALSE(reply) << c.query;
        EXPECT_TRUE(reply.error().starts_with(c.error_start)) << reply.error();
    }
    // The browser gets the success page even in the failing cases, since the listener answers it
    // as soon as the callback arrives, before the code is exchanged.
    for (const auto& page : browser.pages()) EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n"));
    // The refresh follows a created account only, and none of these cases gets that far.
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(OpenRouterConnectTest, UserWhoNeverComesBackTimesOut) {
    // No redirect query is set, so the browser just records the address and the 200 ms limit ends
    // the wait.
    const auto reply = connect(200ms);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "等待授权超时");
    // Without a callback there is no code, so neither the exchange nor the create hook may be
    // reached.
    EXPECT_EQ(openrouter.request_count(), 0u);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace qn
