// Tests of the web service client and its commands: answers turned into values or error codes, the session
// token sent and dropped, sign-in by code and by GitHub, sign-out, submissions, and no service configured.
#include "desktop/online/service_client.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/online/service_commands.hpp"
#include "tests/desktop/online/fake_browser.hpp"
#include "tests/desktop/online/online_test_support.hpp"
#include "tests/support/desktop/memory_credential_store.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/run_async.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeUpstream;
using test::UpstreamScript;
using Reply = std::expected<json, std::string>;

// Together with service_name this is the key the token is kept under in the store. The tests read
// and write that entry directly, so both constants must match what the client uses.
constexpr const char* session_user = "__qn_session__";
constexpr const char* service_name = "quenlor-zodidi";

// Both clients and the tests share one in-memory store, so a token put by a test is seen by either
// client. Members are built in the order of declaration: service and store must stay above the
// clients, whose initialisers read them.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() { test::clear_proxy_environment(); }

    Reply run(asio::awaitable<Reply> task) { return test::run_async(runtime.executor(), std::move(task)); }

    void sign_in(std::string token = "tok-1") { store->put(service_name, session_user, std::move(token)); }
    std::optional<std::string> token() const { return store->get(service_name, session_user); }
    // Gives one "METHOD path" string per request in the order the service received them, so a test
    // can compare a whole exchange at once.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.path);
        return out;
    }

    Runtime runtime{2};
    FakeUpstream service;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    // The two extra slashes check that trailing ones are trimmed from the base: the target must
    // still be "/api/x" and the GitHub start address must still continue with "/api" straight
    // after the base.
    ServiceClient client{service.base_url() + "//", Secrets(store)};
    // An empty base means no service is configured. It shares the store, so a test can show
    // whether credentials are touched in that state.
    ServiceClient unconfigured{"", Secrets(store)};
    test::FakeBrowser browser;
};

// ---- api_call ----

TEST_F(ServiceTest, AnswersTurnIntoValuesOrCodes) {
    struct Case {
        unsigned status;
        std::string body;
        Reply expected;
        bool signs_out;
    };
    // A successful status with an empty or unparsable body gives null, not an error. For other
    // statuses the code comes from detail.code if that is a string, even an empty one, and is
    // "network" otherwise. 422 gives "invalid" whatever code it carries. A 401 drops the token
    // even without a readable code: the row with an empty body gives "network" and still signs
    // out.
    const Case cases[] = {
        {200, R"({"a":[1]})", json{{"a", {1}}}, false},
        {200, "", json(nullptr), false},
        {200, "<html>", json(nullptr), false},
        {204, "", json(nullptr), false},
        {401, R"({"detail":{"code":"not_signed_in"}})", std::unexpected("not_signed_in"), true},
        {401, "", std::unexpected("network"), true},
        {422, R"({"detail":{"code":"bad_email"}})", std::unexpected("invalid"), false},
        {400, R"({"detail":"bad"})", std::unexpected("network"), false},
        {400, R"({"detail":{"code":5}})", std::unexpected("network"), false},
        {429, R"({"detail":{"code":"too_many"}})", std::unexpected("too_many"), false},
        {500, R"({"detail":{"code":""}})", std::unexpected(""), false},
        {302, "", std::unexpected("network"), false},
    };
    for (const auto& c : cases) {
        // The token is put back for each row because a 401 row removes it; without this, later
        // rows would find no token whatever the client did.
        sign_in();
        UpstreamScript script = UpstreamScript::reply(c.status, c.body);
        // The redirect points at the same fake service, so following it would show up as an extra
        // request in the count below.
        if (c.status == 302) script.headers.add("Location", service.url("/api/me"));
        service.on("/api/x", script);
        const Reply reply = run(client.api_call("POST", "/api/x", json{{"k", "v"}}));
        EXPECT_EQ(reply, c.expected) << c.status << " " << c.body;
        EXPECT_EQ(token().has_value(), !c.signs_out) << c.status << " " << c.body;
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), std::size(cases)) << "one request per call, no redirect followed";
    EXPECT_EQ(requests[0].target, "/api/x");
    EXPECT_EQ(requests[0].body, R"({"k":"v"})");
    EXPECT_EQ(requests[0].headers.find("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].headers.find("Authorization"), "Bearer tok-1");
}

// Without a stored token there is no Authorization header, and without a body there is no
// Content-Type.
TEST_F(ServiceTest, NoTokenNoBodyAndNoAnswer) {
    service.on("/api/me", UpstreamScript::reply(200, "{}"));
    ASSERT_TRUE(run(client.api_call("GET", "/api/me")));
    const auto request = service.requests().at(0);
    EXPECT_FALSE(request.headers.contains("Authorization"));
    EXPECT_FALSE(request.headers.contains("Content-Type"));
    EXPECT_TRUE(request.body.empty());

    sign_in();
    // A refused connection gives the same "network" code as an unreadable error answer but, unlike
    // a 401, says nothing about the token, which must stay.
    const ServiceClient unreachable{test::refused_host, Secrets(store)};
    EXPECT_EQ(run(unreachable.api_call("GET", "/api/me")), Reply(std::unexpected("network")));
    EXPECT_EQ(token(), "tok-1");
}

// ---- without a service ----

TEST_F(ServiceTest, EmptyBaseSendsNothingAndTouchesNoCredentialButSignOut) {
    // Having no service is a normal state for the status command: it answers with a value and not
    // with the "unavailable" error the other calls below give.
    EXPECT_EQ(run(account_status(unconfigured)),
              Reply(json{{"available", false}, {"github", false}, {"user", nullptr}}));
    EXPECT_TRUE(store->calls().empty());
    const Reply unavailable = std::unexpected("unavailable");
    EXPECT_EQ(run(unconfigured.api_call("POST", "/api/me", json{1})), unavailable);
    EXPECT_EQ(run(account_send_code(unconfigured, "a@b.c", "zh")), unavailable);
    EXPECT_EQ(run(account_verify(unconfigured, "a@b.c", "123456")), unavailable);
    EXPECT_EQ(run(account_github(unconfigured, browser)), unavailable);
    EXPECT_EQ(run(submit_entry(unconfigured, json{{"kind", "fix"}})), unavailable);
    EXPECT_EQ(run(my_submissions(unconfigured)), unavailable);
    // Checked again after the refused calls: each must give up before it looks for a token or
    // opens the browser.
    EXPECT_TRUE(store->calls().empty());
    EXPECT_TRUE(browser.opened().empty());

    // Signing out is the exception: it still removes the stored token and succeeds, though there
    // is nobody to tell.
    sign_in();
    EXPECT_EQ(run(account_logout(unconfigured)), Reply(json(nullptr)));
    EXPECT_FALSE(token());
    EXPECT_EQ(service.request_count(), 0u);
}

// ---- session commands ----

TEST_F(ServiceTest, StatusAsksTheUserOnlyWithAStoredToken) {
    service.on("/api/auth/config", UpstreamScript::reply(200, R"({"github":true})"));
    service.on("/api/me", UpstreamScript::reply(200, R"({"email":"a@b.c"})"));
    const json anonymous{{"available", true}, {"github", true}, {"user", nullptr}};
    EXPECT_EQ(run(account_status(client)), Reply(anonymous));
    // Without a token the configuration is the only thing asked for; "/api/me" is left alone
    // although it would have answered.
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /api/auth/config"});

    sign_in();
    EXPECT_EQ(run(account_status(client)),
              Reply(json{{"available", true}, {"github", true}, {"user", {{"email", "a@b.c"}}}}));

    // A new script for the same path replaces the earlier one. The 401 does not become an error of
    // the status command: the answer falls back to the anonymous one and the token is dropped on
    // the way.
    service.on("/api/me", UpstreamScript::reply(401, R"({"detail":{"code":"expired"}})"));
    EXPECT_EQ(run(account_status(client)), Reply(anonymous));
    EXPECT_FALSE(token()) << "a refused token is gone";
}

TEST_F(ServiceTest, StatusOffersGithubOnlyForABooleanTrue) {
    // The text "true", a failed request and an array in place of an object all count as no GitHub.
    // None of them makes the status fail, and available stays true because a service is
    // configured.
    for (const auto& script : {UpstreamScript::reply(200, R"({"github":"true"})"),
                               UpstreamScript::reply(503, "{}"), UpstreamScript::reply(200, R"([true])")}) {
        service.on("/api/auth/config", script);
        EXPECT_EQ(run(account_status(client)),
                  Reply(json{{"available", true}, {"github", false}, {"user", nullptr}}));
    }
}

TEST_F(ServiceTest, CodeSignIn) {
    service.on("/api/auth/email/send", UpstreamScript::reply(200, R"({"resend_after":60})"));
    // The leading blank in the address must reach the service as given; the command does not trim
    // it.
    EXPECT_EQ(run(account_send_code(client, " a@b.c", "zh")), Reply(json{{"resend_after", 60}}));
    EXPECT_EQ(json::parse(service.requests().at(0).body), (json{{"email", " a@b.c"}, {"lang", "zh"}}));

    service.on("/api/auth/email/verify",
               UpstreamScript::reply(200, R"({"token":"t-9","user":{"name":"N"}})"));
    // The caller gets just the user. The token goes to the store and is not part of the answer.
    EXPECT_EQ(run(account_verify(client, "a@b.c", "123")), Reply(json{{"name", "N"}}));
    // The command adds the client field itself; the caller passes only the address and the code.
    EXPECT_EQ(json::parse(service.requests().at(1).body),
              (json{{"email", "a@b.c"}, {"code", "123"}, {"client", "app"}}));
    EXPECT_EQ(token(), "t-9");

    // An empty token is still a string, so it is stored and the sign-in succeeds. The missing user
    // becomes null.
    service.on("/api/auth/email/verify", UpstreamScript::reply(200, R"({"token":""})"));
    EXPECT_EQ(run(account_verify(client, "a@b.c", "123")), Reply(json(nullptr)));
    EXPECT_EQ(token(), "");

    store->put(service_name, session_user, "kept");
    // A missing token, a token that is a number and a null body are all refused as "network", and
    // the session stored before must survive them.
    for (const char* body : {R"({"user":{}})", R"({"token":5,"user":{}})", "null"}) {
        service.on("/api/auth/email/verify", UpstreamScript::reply(200, body));
        EXPECT_EQ(run(account_verify(client, "a@b.c", "123")), Reply(std::unexpected("network"))) << body;
    }
    EXPECT_EQ(token(), "kept");

    service.on("/api/auth/email/verify", UpstreamScript::reply(200, R"({"token":"t"})"));
    // The service accepts the code but the store cannot keep the token, so the sign-in must fail.
    // Only the start of the message is compared, as the store's own detail follows it.
    store->fail_with(CredentialError{CredentialError::Kind::unavailable, "locked"});
    const Reply refused = run(account_verify(client, "a@b.c", "123"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("写入系统钥匙串失败：")) << refused.error();
}

TEST_F(ServiceTest, GithubSignInStoresTheFirstTokenOfTheCallback) {
    service.on("/api/me", UpstreamScript::reply(200, R"({"github_login":"octo"})"));
    // This query is what the fake browser brings back to the waiting sign-in. With two tokens in
    // it, the first one counts.
    browser.redirect_query = "token=first&token=second";
    EXPECT_EQ(run(account_github(client, browser)), Reply(json{{"github_login", "octo"}}));
    EXPECT_EQ(token(), "first");
    ASSERT_EQ(browser.opened().size(), 1u);
    // The start address carries the local port for the callback and a nonce of 24 characters.
    const std::string start = browser.opened()[0];
    EXPECT_TRUE(start.starts_with(service.base_url() + "/api/auth/github/start?client=app&port=")) << start;
    const auto query = parse_form_urlencoded(start.substr(start.find('?') + 1));
    EXPECT_EQ(first_value(query, "nonce")->size(), 24u);
    // The user is fetched after the callback with the new token, so the token has to be in place
    // before that request.
    EXPECT_EQ(service.requests().back().headers.find("Authorization"), "Bearer first");
}

TEST_F(ServiceTest, GithubSignInFailures) {
    browser.redirect_query = "error=denied";
    EXPECT_EQ(run(account_github(client, browser)), Reply(std::unexpected("github_failed")));
    EXPECT_FALSE(token());

    // With no query set no callback arrives, so the wait has to end by itself. The 200ms limit
    // keeps the test short.
    browser.redirect_query.reset();
    EXPECT_EQ(run(account_github(client, browser, 200ms)), Reply(std::unexpected("等待授权超时")));

    // When the browser cannot be opened, its own text is passed on as the error.
    browser.refusal = "没有可用的浏览器";
    EXPECT_EQ(run(account_github(client, browser)), Reply(std::unexpected("没有可用的浏览器")));
    EXPECT_FALSE(token());
    // The fake browser does not load the start address, and a failed sign-in must not go on to ask
    // for the user, so the service sees nothing.
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(ServiceTest, LogoutTellsTheServiceWithTheTokenThenForgetsIt) {
    sign_in();
    // The service's failure is ignored: signing out on this machine must work regardless. The
    // request still has to come before the deletion, or it would carry no token.
    service.on("/api/auth/logout", UpstreamScript::reply(500, "{}"));
    EXPECT_EQ(run(account_logout(client)), Reply(json(nullptr)));
    EXPECT_EQ(service.requests().at(0).headers.find("Authorization"), "Bearer tok-1");
    EXPECT_FALSE(token());

    sign_in();
    const ServiceClient unreachable{test::refused_host, Secrets(store)};
    EXPECT_EQ(run(account_logout(unreachable)), Reply(json(nullptr)));
    EXPECT_FALSE(token());
}

// ---- submissions ----

TEST_F(ServiceTest, SubmissionsPassValuesThroughUnchanged) {
    service.on("/api/submissions", UpstreamScript::reply(201, ""));
    // A bare string is sent as a JSON string with its quotes, and no sign-in is needed to submit.
    // The empty 201 answer becomes null.
    EXPECT_EQ(run(submit_entry(client, json("just text"))), Reply(json(nullptr)));
    EXPECT_EQ(service.requests().at(0).body, R"("just text")");
    EXPECT_EQ(service.requests().at(0).method, "POST");

    sign_in();
    service.on("/api/submissions/mine", UpstreamScript::reply(200, R"([{"id":1,"status":"open"}])"));
    EXPECT_EQ(run(my_submissions(client)), Reply(json::parse(R"([{"id":1,"status":"open"}])")));
    // Listing reports the refusal to the caller, unlike the status command, and the token is
    // dropped here too.
    service.on("/api/submissions/mine", UpstreamScript::reply(401, R"({"detail":{"code":"not_signed_in"}})"));
    EXPECT_EQ(run(my_submissions(client)), Reply(std::unexpected("not_signed_in")));
    EXPECT_FALSE(token());
}

}  // namespace
}  // namespace qn
