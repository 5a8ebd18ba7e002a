// Gateway and HTTP client timings on loopback. Run by hand: build/release/bench/gateway_bench
//   /health and /v1/models: latency on one kept-alive connection, and throughput over 8 connections;
//   a 1 KiB upstream answer: fetched directly, through the HTTP client, and relayed through the gateway.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/gateway/gateway_server.hpp"
#include "core/gateway/model_list.hpp"
#include "core/http/http_client.hpp"
#include "core/net/loopback_listener.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/test_http_client.hpp"

namespace {

using namespace qn;
using Clock = std::chrono::steady_clock;

// Both values are in microseconds, and main subtracts p50_us values from each other to get the
// added costs.
struct Latency {
    double p50_us;
    double p99_us;
};

// Calls `once` untimed for a tenth of `count`, at most 500 times, then times `count` further calls
// one by one. `count` must be at least 1, because the percentiles index into the samples.
Latency measure(int count, const std::function<void()>& once) {
    for (int i = 0; i < std::min(count / 10, 500); ++i) once();  // warm-up
    std::vector<double> samples;
    // Reserved up front so that growing the vector does not move samples between two timed calls.
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        once();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    // Indexes into the sorted samples, multiplying before dividing so that integer division keeps
    // its precision: 20000 samples give index 10000 for p50 and 19800 for p99.
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// `make` runs inside each thread and returns that thread's request function, so every client
// builds its own connection there. The rate divides by the requested duration in whole seconds,
// which must not be zero.
double throughput(int connections, std::chrono::seconds duration,
                  const std::function<std::function<void()>()>& make) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        // Capturing locals by reference holds because every thread is joined before this function
        // returns.
        threads.emplace_back([&] {
            auto once = make();
            // Counted per thread and added to `done` once at the end, so that the clients do not
            // contend for one atomic on every request.
            long local = 0;
            // Relaxed order is enough: the flag publishes no other data, and the total is read
            // only after the joins.
            while (!stop.load(std::memory_order_relaxed)) {
                once();
                ++local;
            }
            done += local;
        });
    }
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& t : threads) t.join();
    return static_cast<double>(done.load()) / static_cast<double>(duration.count());
}

void report(const char* name, Latency latency) {
    std::printf("%-44s p50 %8.1f us   p99 %8.1f us\n", name, latency.p50_us, latency.p99_us);
}

}  // namespace

int main() {
    Runtime runtime(4);
    test::FakeUpstream upstream;
    upstream.on("/1k", test::UpstreamScript::reply(200, std::string(1024, 'x')));
    HttpClientOptions options;
    options.proxies = ProxySettings{};
    const HttpClient client = *HttpClient::create(options);

    std::vector<Account> accounts;
    for (int i = 0; i < 20; ++i) {
        Account account;
        account.id = "acc" + std::to_string(i);
        // Neighbouring accounts overlap: account 0 gets model-0 to model-9 and account 1 gets
        // model-7 to model-16, while account 5 wraps from model-39 to model-0. Over 20 accounts
        // all 40 names occur, most of them more than once.
        for (int m = 0; m < 10; ++m) account.models.push_back("model-" + std::to_string((i * 7 + m) % 40));
        accounts.push_back(account);
    }

    GatewayRoutes routes = unavailable_gateway_routes();
    routes.list_models = [&accounts](HeaderMap headers) -> asio::awaitable<GatewayResponse> {
        co_return list_models_response("k", headers, accounts);
    };
    // Ignores what the caller sent and posts the same "{}" to /1k as the direct measurement, so
    // the figures differ by the road and not by the payload. A failed send becomes a 502; a failed
    // body read keeps the upstream status with an empty body.
    routes.openai_proxy = [&](std::string, HeaderMap, std::string) -> asio::awaitable<GatewayResponse> {
        HttpRequest request;
        request.method = "POST";
        request.url = upstream.url("/1k");
        request.body = "{}";
        auto answer = co_await client.send(request);
        if (!answer) co_return GatewayResponse::text(502, answer.error().text);
        auto body = co_await answer->read_all();
        co_return GatewayResponse::json(answer->status(), body ? *body : std::string());
    };
    auto listener = *bind_gateway_listener(runtime.executor(), 0);
    // Port 0 above leaves the choice to the system, so the clients need the port actually bound.
    // It is read before the acceptor is moved out of the listener.
    const std::uint16_t port = listener.address.port();
    asio::co_spawn(runtime.executor(), serve_gateway(std::move(listener.acceptor), routes), asio::detached);

    constexpr int count = 20000;
    const HeaderMap key = {{"Authorization", "Bearer k"}};
    // Calls the answer builder without any network, which shows how much of the /v1/models latency
    // below is its own work.
    report("list_models_response alone, 20 accounts",
           measure(count, [&] { list_models_response("k", key, accounts); }));
    {
        test::TestHttpClient http(port);
        report("GET /health (1 connection)", measure(count, [&] { http.request("GET", "/health"); }));
        report("GET /v1/models, 20 accounts (1 connection)",
               measure(count, [&] { http.request("GET", "/v1/models", key); }));
    }
    const auto health_rps = throughput(8, std::chrono::seconds(2), [&] {
        // std::function needs a copyable callable. The shared pointer lets its copies use one
        // client, which lives as long as the thread's request function.
        auto http = std::make_shared<test::TestHttpClient>(port);
        return [http] { http->request("GET", "/health"); };
    });
    std::printf("%-44s %10.0f requests/s\n", "GET /health (8 connections)", health_rps);
    const auto models_rps = throughput(8, std::chrono::seconds(2), [&] {
        auto http = std::make_shared<test::TestHttpClient>(port);
        return [http, &key] { http->request("GET", "/v1/models", key); };
    });
    std::printf("%-44s %10.0f requests/s\n", "GET /v1/models (8 connections)", models_rps);

    {
        // Goes straight to the fake upstream's port and gives the baseline that both later figures
        // are compared with.
        test::TestHttpClient direct(upstream.port());
        const auto base = measure(count / 4, [&] { direct.request("POST", "/1k", {}, "{}"); });
        report("1 KiB upstream answer, direct", base);
        const auto via_client = measure(count / 4, [&] {
            // The coroutine's captures live in this temporary closure, which lasts until the end
            // of the statement, so run_async has to finish the coroutine before it returns.
            test::run_async(runtime.executor(), [&]() -> asio::awaitable<std::size_t> {
                HttpRequest request;
                request.method = "POST";
                request.url = upstream.url("/1k");
                request.body = "{}";
                auto answer = co_await client.send(request);
                auto body = co_await answer->read_all();
                co_return body->size();
            }());
        });
        report("1 KiB upstream answer, through HttpClient", via_client);
        test::TestHttpClient gateway(port);
        const auto relayed =
            measure(count / 4, [&] { gateway.request("POST", "/v1/chat/completions", {}, "{}"); });
        report("1 KiB upstream answer, relayed by the gateway", relayed);
        std::printf("%-44s p50 %8.1f us\n", "added by the client", via_client.p50_us - base.p50_us);
        // A difference of two medians, not the median of paired differences. It covers the whole
        // relay, including the gateway's own request to the upstream.
        std::printf("%-44s p50 %8.1f us\n", "added by the gateway (server + client)",
                    relayed.p50_us - base.p50_us);
    }
    runtime.stop();  // before the client and the upstream that the handlers use go away
    return 0;
}
