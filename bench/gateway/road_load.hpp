// Load for the gateway benchmarks: keep-alive clients, each on its own thread and connection, sending the
// same request one after the other, and the time to the first body byte of a streamed answer.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/http/header_map.hpp"
#include "tests/support/test_http_client.hpp"

namespace qn::bench {

using Clock = std::chrono::steady_clock;

// One request as every client sends it.
struct RoadRequest {
    std::string target;
    HeaderMap headers;
    std::string body;
};

struct Run {
    double per_second = 0;
    double p50_us = 0;
    double p99_us = 0;
    std::size_t errors = 0;  // answers other than 200, and broken answers
};

inline Run load(std::uint16_t port, const RoadRequest& request, int clients, int per_client) {
    std::vector<std::vector<double>> samples(static_cast<std::size_t>(clients));
    std::atomic<std::size_t> errors = 0;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            test::TestHttpClient client(port);
            auto& mine = samples[static_cast<std::size_t>(c)];
            mine.reserve(static_cast<std::size_t>(per_client));
            for (int i = 0; i < per_client; ++i) {
                const auto begin = Clock::now();
                const auto reply = client.request("POST", request.target, request.headers, request.body);
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
                if (reply.status != 200 || !reply.complete) ++errors;
            }
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    return {static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100],
            errors};
}

// Median time from sending a streamed request on a fresh connection to its first body byte. Each answer is
// then read to its end, as a client that wants it does, so that whatever stands between the client and the
// provider may keep its own connections for the next run.
inline double first_byte_us(std::uint16_t port, const RoadRequest& request, int runs) {
    std::vector<double> samples;
    std::string head = "POST " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : request.headers) head += name + ": " + value + "\r\n";
    const std::string raw =
        head + "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n" + request.body;
    for (int i = 0; i < runs; ++i) {
        test::TestHttpClient client(port);
        const auto begin = Clock::now();
        client.send_raw(raw);
        (void)client.read_head();
        std::string body = client.read_some();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        while (!body.ends_with("0\r\n\r\n")) {
            const std::string more = client.read_some();
            if (more.empty()) break;
            body += more;
        }
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace qn::bench
