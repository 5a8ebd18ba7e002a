// The gateway's added cost against the fake upstream on loopback, with the ledger on disk: requests per
// second and p50/p99 latency of a whole chat completion through the gateway and straight to the upstream,
// with 1 and 64 concurrent clients; time to the first body byte of a streamed answer; resident memory
// before and after a long run.
// Usage: forwarding_bench [requests_per_client=500] [memory_run_requests=100000]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>


#include "core/gateway/gateway_router.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/desktop/temporary_folder.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/fixed_key_store.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/test_http_client.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qn::HeaderMap;
using qn::test::TestHttpClient;
using qn::test::UpstreamScript;

const std::string request_body = R"({"model":"m","messages":[{"role":"user","content":"Say hello."}]})";
const std::string answer_body =
    R"({"id":"c","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],"usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":15}})";

struct Run {
    double per_second;
    double p50_us;
    double p99_us;
};

Run load(std::uint16_t port, const std::string& target, const HeaderMap& headers, int clients, int per_client) {
    std::vector<std::vector<double>> samples(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            TestHttpClient client(port);
            auto& mine = samples[static_cast<std::size_t>(c)];
            for (int i = 0; i < per_client; ++i) {
                const auto begin = Clock::now();
                const auto reply = client.request("POST", target, headers, request_body);
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
                if (reply.status != 200) std::fprintf(stderr, "status %u\n", reply.status);
            }
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    return {static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100]};
}

double first_byte_us(std::uint16_t port, const std::string& target, const std::string& extra_header, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        TestHttpClient client(port);
        const std::string body = request_body.substr(0, request_body.size() - 1) + R"(,"stream":true})";
        const std::string raw = "POST " + target + " HTTP/1.1\r\nHost: b\r\n" + extra_header +
                                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
        const auto begin = Clock::now();
        client.send_raw(raw);
        (void)client.read_head();
        (void)client.read_some();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

void report(const char* name, Run run) {
    std::printf("%-34s %9.0f req/s   p50 %8.1f us   p99 %8.1f us\n", name, run.per_second, run.p50_us, run.p99_us);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int per_client = argc > 1 ? std::atoi(argv[1]) : 500;
    const int memory_requests = argc > 2 ? std::atoi(argv[2]) : 100000;

    qn::Runtime runtime;
    qn::testing::TemporaryFolder folder;
    qn::test::FakeUpstream upstream;
    upstream.keep_requests(false);
    upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, answer_body));
    upstream.on("/stream/v1/chat/completions",
                UpstreamScript::stream({{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n"},
                                        {5ms, "data: [DONE]\n\n"}}));

    auto ledger = qn::ledger_open(folder.path() / "usage.db");
    if (!ledger) return 1;
    qn::Account account;
    account.id = "acc";
    account.provider_id = "p";
    account.base_url = upstream.url("/acc/v1");
    account.models = {"m"};
    qn::Account streamer = account;
    streamer.id = "stream";
    streamer.base_url = upstream.url("/stream/v1");
    streamer.models = {"s"};
    auto state = qn::new_gateway_state({account, streamer}, "local-key", *ledger, std::make_shared<qn::test::FixedKeyStore>("upstream-key"));

    qn::test::ServedGateway server(runtime, qn::gateway_router(state));
    if (server.port() == 0) return 1;
    const std::uint16_t port = server.port();

    const HeaderMap key = {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}};
    const HeaderMap plain = {{"Content-Type", "application/json"}};
    const int most = std::getenv("QN_CLIENTS") ? std::atoi(std::getenv("QN_CLIENTS")) : 64;
    for (int clients : {1, most}) {
        const int each = clients == 1 ? per_client * 4 : per_client;
        const Run direct = load(upstream.port(), "/acc/v1/chat/completions", plain, clients, each);
        const Run gateway = load(port, "/v1/chat/completions", key, clients, each);
        std::printf("-- %d client(s), %d requests each\n", clients, each);
        report("direct to upstream", direct);
        report("through the gateway", gateway);
        std::printf("%-34s p50 %+8.1f us   p99 %+8.1f us\n", "added by the gateway", gateway.p50_us - direct.p50_us,
                    gateway.p99_us - direct.p99_us);
    }

    const double direct_first = first_byte_us(upstream.port(), "/stream/v1/chat/completions", "", 200);
    const double gateway_first =
        first_byte_us(port, "/v1/chat/completions", "Authorization: Bearer local-key\r\n", 200);
    std::printf("-- streamed answer, first body byte (median of 200)\n");
    std::printf("%-34s %8.1f us\n%-34s %8.1f us\n%-34s %+8.1f us\n", "direct to upstream", direct_first,
                "through the gateway", gateway_first, "added by the gateway", gateway_first - direct_first);

    if (memory_requests > 0) {
        const int clients = 8;
        (void)load(port, "/v1/chat/completions", key, clients, 1000 / clients);
        const long before = resident_kib();
        (void)load(port, "/v1/chat/completions", key, clients, memory_requests / clients);
        const long after = resident_kib();
        std::printf("-- resident memory over %d requests: %ld KiB before, %ld KiB after (%+ld KiB)\n", memory_requests,
                    before, after, after - before);
    }
    return 0;
}
