// The gateway as users run it: the real program (started by program_road_bench.py with a throw-away keyring
// in a private D-Bus session) side by side with the direct road to the same fake provider on loopback. This
// process holds the fake provider and the clients: it prints "provider PORT", reads
// "gateway PORT LOCAL_KEY PID PLAIN_MODEL" from standard input, then measures, for the OpenAI-style and the
// Anthropic-style road, with a plain model name and with "auto":
//   - added p50 and p99 latency of a whole answer at 1 client,
//   - requests per second at 64 clients as a fraction of the direct road's, and error answers,
//   - added time to the first body byte of a streamed answer,
//   - the program's CPU time per request at 1 client, by thread name,
// and the program's own private memory (Private_Dirty of /proc/PID/smaps_rollup) through a long run.
// Usage (through program_road_bench.py): program_road_bench [requests=2000] [clients=64]
// [memory_requests=100000]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gateway/road_load.hpp"
#include "bench/gateway/thread_cpu.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using qn::HeaderMap;
using qn::bench::RoadRequest;
using qn::bench::Run;
using qn::test::UpstreamScript;

// The paths the fake provider answers on. One provider serves both API styles, so each needs its
// own path; the Anthropic one differs from the /v1/messages that clients of the program use.
constexpr const char* openai_path = "/v1/chat/completions";
constexpr const char* anthropic_path = "/anthropic/v1/messages";

const std::string openai_answer =
    R"({"id":"c","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],"usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":15}})";
const std::string anthropic_answer =
    R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"Hello!"}],"stop_reason":"end_turn","usage":{"input_tokens":12,"output_tokens":3}})";
// The content comes in the first step and the usage in a later one with 2 ms, so the time to the
// first byte can be told apart from the time of the whole answer.
const std::vector<qn::test::ScriptStep> openai_stream = {
    {0ms, "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hello!\"}}]}\n\n"},
    {2ms,
     "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":3}}\n\ndata: [DONE]\n\n"}};
const std::vector<qn::test::ScriptStep> anthropic_stream = {
    {0ms,
     "event: message_start\ndata: "
     "{\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":12}}}\n\n"},
    {2ms,
     "event: message_delta\ndata: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":3}}\n\n"
     "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"}};

// Joins the JSON as text without escaping, so `model` must hold no quotes or backslashes.
// body(true, "m", false) gives {"model":"m","max_tokens":64,"messages":[...]}; the Anthropic API
// requires max_tokens.
std::string body(bool anthropic, const std::string& model, bool stream) {
    return R"({"model":")" + model + R"(",)" + (anthropic ? R"("max_tokens":64,)" : "") +
           (stream ? R"("stream":true,)" : "") + R"("messages":[{"role":"user","content":"Say hello."}]})";
}

// One way to reach the provider, directly or through the program. `port` tells the two apart when
// the CPU table is printed, and `anthropic` picks the direct road to compare with.
struct Road {
    std::string name;
    std::uint16_t port;
    bool anthropic;
    RoadRequest whole;
    RoadRequest streamed;
};

// Results for one road, kept at the same index as that road in `roads`.
struct Figures {
    Run one;
    std::map<std::string, double> one_cpu_us;  // the program's, per request, by thread name
    Run many;
    double first_byte_us = 0;
};

// Adds up the Private_Dirty lines in KiB. Returns 0 if the file cannot be opened, for instance
// once the process has ended.
long private_dirty_kib(const std::string& pid) {
    std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
    std::string line;
    long total = 0;
    while (std::getline(rollup, line)) {
        // The label is 14 characters long, so atol starts right behind it, skips the padding and
        // stops at the unit.
        if (line.rfind("Private_Dirty:", 0) == 0) total += std::atol(line.c_str() + 14);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    // Into a pipe, stdout would be fully buffered: the "provider" line would stay here while this
    // process waits for the answer on stdin, and both sides would hang.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 64;
    const int memory_requests = argc > 3 ? std::atoi(argv[3]) : 100000;

    qn::test::FakeUpstream provider;
    provider.keep_requests(false);
    std::printf("provider %u\n", provider.port());

    std::string line;
    // The port has to be printed before this read, since the other side needs it to start the
    // program. Ended input or a malformed line exits with 2.
    if (!std::getline(std::cin, line)) return 2;
    std::istringstream words(line);
    std::string word, local_key, pid, plain_model;
    unsigned gateway_port = 0;
    // Words are split at white space, so neither the key nor the model name may contain any.
    if (!(words >> word >> gateway_port >> local_key >> pid >> plain_model) || word != "gateway") return 2;

    const HeaderMap json = {{"Content-Type", "application/json"}};
    const HeaderMap openai_key = {{"Authorization", "Bearer " + local_key},
                                  {"Content-Type", "application/json"}};
    const HeaderMap anthropic_key = {
        {"x-api-key", local_key}, {"Content-Type", "application/json"}, {"anthropic-version", "2023-06-01"}};
    const auto port = static_cast<std::uint16_t>(gateway_port);
    std::vector<Road> roads;
    // The order is relied on below. Each style adds its direct road, then the plain name, then
    // "auto", so indexes 0 and 3 are the direct roads and 2 is OpenAI with "auto".
    for (const bool anthropic : {false, true}) {
        const char* path = anthropic ? anthropic_path : openai_path;
        const char* target = anthropic ? "/v1/messages" : "/v1/chat/completions";
        const HeaderMap& key = anthropic ? anthropic_key : openai_key;
        const std::string api = anthropic ? "Anthropic" : "OpenAI";
        // Direct requests use the provider's own path and carry no key.
        roads.push_back({api + ", direct",
                         provider.port(),
                         anthropic,
                         {path, json, body(anthropic, "m", false)},
                         {path, json, body(anthropic, "m", true)}});
        for (const std::string& model : {plain_model, std::string("auto")}) {
            roads.push_back({api + ", program, " + (model == "auto" ? "auto" : "plain name"),
                             port,
                             anthropic,
                             {target, key, body(anthropic, model, false)},
                             {target, key, body(anthropic, model, true)}});
        }
    }

    // Sets the answers for both paths at once. The provider keeps them until the other script
    // replaces them, so one of the two must run before each phase.
    const auto script_whole = [&] {
        provider.on(openai_path, UpstreamScript::reply(200, openai_answer));
        provider.on(anthropic_path, UpstreamScript::reply(200, anthropic_answer));
    };
    const auto script_streams = [&] {
        provider.on(openai_path, UpstreamScript::stream(openai_stream));
        provider.on(anthropic_path, UpstreamScript::stream(anthropic_stream));
    };

    std::vector<Figures> figures(roads.size());
    script_whole();
    for (std::size_t r = 0; r < roads.size(); ++r) {
        (void)qn::bench::load(roads[r].port, roads[r].whole, 4, 100);  // warm connections and caches
        // Read after the warm-up and again right after the single-client run, so that neither the
        // warm-up nor the many-client load counts towards the CPU time per request.
        const auto cpu_before = qn::bench::thread_cpu_ns(pid);
        figures[r].one = qn::bench::load(roads[r].port, roads[r].whole, 1, requests);
        figures[r].one_cpu_us =
            qn::bench::cpu_us_per_request(cpu_before, qn::bench::thread_cpu_ns(pid), requests);
        // Four times `requests` in total, shared out among the clients: 2000 requests and 64
        // clients give 125 each, 8000 together. At least one each is kept when there are more
        // clients than requests to share. `clients` must not be zero.
        figures[r].many =
            qn::bench::load(roads[r].port, roads[r].whole, clients, std::max(1, requests * 4 / clients));
    }
    // Switched only after every whole-answer run is done, because the scripts are shared by all
    // roads.
    script_streams();
    for (std::size_t r = 0; r < roads.size(); ++r) {
        figures[r].first_byte_us = qn::bench::first_byte_us(roads[r].port, roads[r].streamed, 200);
    }

    std::printf("\n%-30s %10s %10s %10s %10s %12s %8s %7s %12s %10s\n", "road", "1c p50 us", "1c p99 us",
                "added p50", "added p99", "64c req/s", "of dir.", "errors", "1st byte us", "added");
    for (std::size_t r = 0; r < roads.size(); ++r) {
        const Figures& f = figures[r];
        // The direct road of the same API style. A direct road is compared with itself, so its row
        // shows +0.0 and 100%.
        const Figures& direct = figures[roads[r].anthropic ? 3 : 0];
        std::printf("%-30s %10.1f %10.1f %+10.1f %+10.1f %12.0f %7.0f%% %7zu %12.1f %+10.1f\n",
                    roads[r].name.c_str(), f.one.p50_us, f.one.p99_us, f.one.p50_us - direct.one.p50_us,
                    f.one.p99_us - direct.one.p99_us, f.many.per_second,
                    100.0 * f.many.per_second / direct.many.per_second, f.one.errors + f.many.errors,
                    f.first_byte_us, f.first_byte_us - direct.first_byte_us);
    }

    std::printf("\nprogram's CPU time per request at 1 client, us: all threads, then by thread name\n");
    for (std::size_t r = 0; r < roads.size(); ++r) {
        // The program takes no part in direct requests, so its CPU time during those runs says
        // nothing about them.
        if (roads[r].port != port) continue;
        double total = 0;
        std::vector<std::pair<double, std::string>> parts;
        for (const auto& [name, us] : figures[r].one_cpu_us) {
            total += us;
            // Small shares are left out of the list but stay in the total: threads at 12.0, 3.0
            // and 0.3 us print 15.3 in all and name only the first two.
            if (us >= 0.5) parts.emplace_back(us, name);
        }
        // Sorting through reverse iterators puts the costliest thread first.
        std::sort(parts.rbegin(), parts.rend());
        std::printf("%-30s %7.1f  ", roads[r].name.c_str(), total);
        for (const auto& [us, name] : parts) std::printf(" %s %.1f", name.c_str(), us);
        std::printf("\n");
    }

    if (memory_requests > 0) {
        // The provider still holds the streamed answers from the first-byte runs.
        script_whole();
        std::printf("\nprogram's Private_Dirty over %d requests at %d clients (OpenAI, auto):",
                    memory_requests, clients);
        // The reading before any of this load, which the later ones are compared with.
        std::printf(" %ld", private_dirty_kib(pid));
        std::size_t errors = 0;
        const int step = memory_requests / 5;
        for (int done = 0; done < memory_requests; done += step) {
            // Rounded down to whole requests per client: a step of 20000 with 64 clients sends 312
            // each, 19968 in all.
            errors += qn::bench::load(port, roads[2].whole, clients, std::max(1, step / clients)).errors;
            std::printf(" %ld", private_dirty_kib(pid));
        }
        std::printf(" KiB, %zu errors\n", errors);
    }
    return 0;
}
