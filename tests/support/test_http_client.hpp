// The tests' blocking HTTP/1.1 client to the gateway on loopback, for whole requests or raw bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/http/header_map.hpp"

namespace qn::test {

struct TestResponse {
    unsigned status = 0;
    std::string reason;  // the status line's phrase as it came
    HeaderMap headers;
    std::string body;
    bool complete = false;  // false when the body broke off (or nothing could be read)
};

// A blocking HTTP/1.1 client on one connection to 127.0.0.1, for talking to the gateway in tests. Reads
// give up after `timeout`.
class TestHttpClient {
public:
    explicit TestHttpClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~TestHttpClient();

    // Sends one request on the connection and reads the answer (keep-alive allowed).
    TestResponse request(const std::string& method, const std::string& target, const HeaderMap& headers = {},
                         const std::string& body = {});

    // Writes raw bytes as they are.
    void send_raw(const std::string& bytes);
    // Reads one answer after send_raw.
    TestResponse read_response();
    // Reads the answer's head only; the body stays in the socket for read_some.
    TestResponse read_head();
    // Reads whatever arrives next (at most `max` bytes); empty at the end of the connection.
    std::string read_some(std::size_t max = 65536);

    // True when the server has closed the connection (a read finds its end).
    bool server_closed();
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qn::test
