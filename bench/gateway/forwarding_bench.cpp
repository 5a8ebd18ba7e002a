// The gateway's added cost against the fake upstream on loopback, with the ledger on disk: requests per
// second and p50/p99 latency of a whole chat completion through the gateway and straight to the upstream,
// with 1 and 64 concurrent clients; time to the first body byte of a streamed answer; resident memory
// before and after a long run; the CPU time each of the gateway's threads spends per request.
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

#include "bench/gateway/road_load.hpp"
#include "bench/gateway/thread_cpu.hpp"
#include "core/gateway/gateway_router.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using namespace std::chrono_literals;
using qn::HeaderMap;
using qn::bench::load;
using qn::bench::Run;
using qn::test::UpstreamScript;

const std::string request_body = R"({"model":"m","messages":[{"role":"user","content":"Say hello."}]})";
// The usage object gives the gateway token counts to read from the answer, so that work is part of
// the measured cost.
const std::string answer_body =
    R"({"id":"c","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],"usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":15}})";

// The first two fields of statm are the total and the resident size, both in pages, so the second
// is scaled by the page size: 2560 pages of 4096 bytes give 10240 KiB. An unreadable file leaves
// the zeros and yields 0.
long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

void report(const char* name, Run run) {
    std::printf("%-34s %9.0f req/s   p50 %8.1f us   p99 %8.1f us\n", name, run.per_second, run.p50_us,
                run.p99_us);
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering lets each result show as soon as it is printed, even when the output goes to
    // a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int per_client = argc > 1 ? std::atoi(argv[1]) : 500;
    const int memory_requests = argc > 2 ? std::atoi(argv[2]) : 100000;

    qn::Runtime runtime;
    qn::test::TemporaryFolder folder;
    qn::test::FakeUpstream upstream;
    // The fake upstream lives in this process, so whatever it held on to would count in the
    // resident memory measured at the end.
    upstream.keep_requests(false);
    upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, answer_body));
    // The 5 ms pause before the last event keeps the first body byte well apart from the end of
    // the answer.
    upstream.on("/stream/v1/chat/completions",
                UpstreamScript::stream({{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n"},
                                        {5ms, "data: [DONE]\n\n"}}));

    // Locals are destroyed in reverse order: the server goes first, then the state, the ledger and
    // the upstream, and only then the folder that holds the database. Keep the declarations in
    // this order.
    auto ledger = qn::ledger_open(folder.path() / "usage.db");
    if (!ledger) return 1;
    qn::Account account;
    account.id = "acc";
    account.provider_id = "p";
    account.base_url = upstream.url("/acc/v1");
    account.models = {"m"};
    // The copy shares the provider but lists a different model, so the model name in a request
    // alone decides which account answers.
    qn::Account streamer = account;
    streamer.id = "stream";
    streamer.base_url = upstream.url("/stream/v1");
    streamer.models = {"s"};
    // Curl runs on the runtime that serves the gateway, as in the program.
    auto state =
        qn::new_gateway_state({account, streamer}, "local-key", *ledger,
                              qn::test::MemoryKeyStore::one_key_for_all("upstream-key"), runtime.executor())
            .value();

    qn::test::ServedGateway server(runtime, qn::gateway_router(state));
    if (server.port() == 0) return 1;
    const std::uint16_t port = server.port();

    // The gateway expects the local key its state was created with; direct requests go without
    // one.
    const HeaderMap key = {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}};
    const HeaderMap plain = {{"Content-Type", "application/json"}};
    const int most = std::getenv("QN_CLIENTS") ? std::atoi(std::getenv("QN_CLIENTS")) : 64;
    for (int clients : {1, most}) {
        // A lone client sends four times as many requests to give its percentiles more samples: by
        // default 2000 requests, against 64 × 500 = 32000 in the concurrent round.
        const int each = clients == 1 ? per_client * 4 : per_client;
        const Run direct =
            load(upstream.port(), {"/acc/v1/chat/completions", plain, request_body}, clients, each);
        // Taken after the direct run, so that the CPU time spent on the baseline stays out of the
        // gateway's figures.
        const auto cpu_before = qn::bench::thread_cpu_ns("self");
        const Run gateway = load(port, {"/v1/chat/completions", key, request_body}, clients, each);
        const auto cpu =
            qn::bench::cpu_us_per_request(cpu_before, qn::bench::thread_cpu_ns("self"), clients * each);
        std::printf("-- %d client(s), %d requests each\n", clients, each);
        report("direct to upstream", direct);
        report("through the gateway", gateway);
        // These are differences between the percentiles of two separate runs, not percentiles of a
        // per-request difference, so noise can make them negative; hence the explicit sign.
        std::printf("%-34s p50 %+8.1f us   p99 %+8.1f us\n", "added by the gateway",
                    gateway.p50_us - direct.p50_us, gateway.p99_us - direct.p99_us);
        std::printf("%-34s", "CPU per request, by gateway thread");
        for (const auto& [name, us] : cpu) {
            if (name.starts_with("qn-")) std::printf("   %s %.1f us", name.c_str(), us);
        }
        std::printf("\n");
    }

    // Only the streaming account lists model "s", which leads the gateway there; the direct
    // request picks the same script by its path.
    const std::string stream_body =
        R"({"model":"s","stream":true,"messages":[{"role":"user","content":"Say hello."}]})";
    const double direct_first =
        qn::bench::first_byte_us(upstream.port(), {"/stream/v1/chat/completions", plain, stream_body}, 200);
    const double gateway_first =
        qn::bench::first_byte_us(port, {"/v1/chat/completions", key, stream_body}, 200);
    std::printf("-- streamed answer, first body byte (median of 200)\n");
    std::printf("%-34s %8.1f us\n%-34s %8.1f us\n%-34s %+8.1f us\n", "direct to upstream", direct_first,
                "through the gateway", gateway_first, "added by the gateway", gateway_first - direct_first);

    // Passing 0 as the second argument skips this part, and so does text that atoi reads as 0.
    if (memory_requests > 0) {
        // A first load of 125 requests per client fills pools and caches before the baseline is
        // read, so the difference shows growth under steady load rather than start-up cost.
        const int clients = 8;
        (void)load(port, {"/v1/chat/completions", key, request_body}, clients, 1000 / clients);
        const long before = resident_kib();
        (void)load(port, {"/v1/chat/completions", key, request_body}, clients, memory_requests / clients);
        const long after = resident_kib();
        std::printf("-- resident memory over %d requests: %ld KiB before, %ld KiB after (%+ld KiB)\n",
                    memory_requests, before, after, after - before);
    }
    // Only a failed setup returns 1; the measured figures are printed, not judged.
    return 0;
}
