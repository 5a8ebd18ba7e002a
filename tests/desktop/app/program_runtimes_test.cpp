// Tests of the program's runtimes: they end cleanly while a task waits for the gateway's HTTP client.
#include "desktop/app/program_runtimes.hpp"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/http/http_client.hpp"
#include "tests/support/fake_upstream.hpp"

namespace qn {
namespace {

// Sets the flag when the coroutine that holds it is unwound.
struct UnwindMark {
    std::shared_ptr<std::atomic<bool>> unwound;
    ~UnwindMark() { *unwound = true; }
};

// Waits for an answer that never comes, holding the client (and so its engine) as a model-list refresh
// does through the application state.
asio::awaitable<void> wait_for_answer(HttpClient client, std::string url,
                                      std::shared_ptr<std::atomic<bool>> unwound) {
    UnwindMark mark{std::move(unwound)};
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    (void)co_await client.send(std::move(request));
}

// The window closes while a task on the command runtime waits for a provider's answer that the gateway
// runtime's HTTP client would deliver: the waiting task is unwound and nothing touches a runtime that is
// gone.
TEST(ProgramRuntimes, EndWhileATaskWaitsForTheGatewaysHttpClient) {
    test::FakeUpstream upstream;
    upstream.on("/models", test::UpstreamScript::silent());
    auto unwound = std::make_shared<std::atomic<bool>>(false);
    {
        ProgramRuntimes runtimes;
        HttpClientOptions options;
        options.proxies = ProxySettings{};
        options.executor = runtimes.gateway().executor();
        auto client = HttpClient::create(std::move(options));
        ASSERT_TRUE(client);
        asio::co_spawn(runtimes.tasks().executor(),
                       wait_for_answer(*client, upstream.url("/models"), unwound), asio::detached);
        ASSERT_TRUE(test::FakeUpstream::wait_until([&] { return upstream.request_count("/models") == 1; }));
        EXPECT_FALSE(*unwound);
    }
    EXPECT_TRUE(*unwound);
}

}  // namespace
}  // namespace qn
