// A scriptable loopback HTTP/1.1 server standing in for a provider: the answers a path can be given (whole,
// streamed, cut off, silent, redirected) and the requests it records.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/http/header_map.hpp"

namespace qn::test {

// One piece of a scripted chunked body, written after `delay`.
struct ScriptStep {
    std::chrono::milliseconds delay{0};
    std::string bytes;
};

// What the fake upstream answers on one path.
struct UpstreamScript {
    unsigned status = 200;
    std::optional<std::string> reason;              // the status line's phrase as written (may be empty);
                                                    //   none: the standard one
    HeaderMap headers;                              // sent as given (no framing headers needed)
    HeaderMap raw_headers;                          // written into a whole body's head as they are, even
                                                    //   fields too long for a well-behaved server
    std::string body;                               // a whole body with Content-Length
    std::optional<std::vector<ScriptStep>> chunks;  // instead: a chunked body, piece by piece
    std::size_t generated_bytes = 0;                // instead: a chunked body of this many pattern bytes
    std::size_t generated_chunk = 64 * 1024;        //   written in pieces of this size
    std::string generated_trailer;                  //   and then these bytes
    bool cut_after_chunks = false;                  // end the connection mid-stream (no last chunk)
    bool reset_connection = false;                  //   and end it with a reset instead of a close
    bool never_answer = false;                      // read the request, then stay silent
    std::chrono::milliseconds head_delay{0};        // wait before the head

    static UpstreamScript reply(unsigned status, std::string body,
                                std::string content_type = "application/json");
    static UpstreamScript stream(std::vector<ScriptStep> steps,
                                 std::string content_type = "text/event-stream");
    static UpstreamScript generated(std::size_t bytes, std::size_t chunk = 64 * 1024);
    static UpstreamScript silent();
    static UpstreamScript redirect(unsigned status, std::string location);
};

// Byte i of a generated body.
inline char generated_byte(std::size_t i) {
    return static_cast<char>('a' + i % 26);
}

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent (absolute-form when it came through as a proxy request)
    std::string path;    // the target's path, without scheme, authority and query
    HeaderMap headers;
    std::string body;
};

// A scriptable HTTP/1.1 server on 127.0.0.1 with a thread of its own, standing in for a provider (or a
// proxy: it records absolute-form targets too). Unscripted paths answer 404. Thread-safe.
class FakeUpstream {
public:
    FakeUpstream();
    ~FakeUpstream();
    FakeUpstream(const FakeUpstream&) = delete;
    FakeUpstream& operator=(const FakeUpstream&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::string base_url() const;  // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string url(std::string_view path) const { return base_url() + std::string(path); }

    // Scripts the answer for a path (any method).
    void on(std::string path, UpstreamScript script);

    // Whether requests are kept for requests() (on by default); long load runs turn it off so the
    // recording does not count as the memory of the program under test. request_count() counts either way.
    void keep_requests(bool keep);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t request_count() const;
    [[nodiscard]] std::size_t request_count(std::string_view path) const;
    [[nodiscard]] std::size_t connections_accepted() const;
    // Body bytes of scripted streams written to clients so far.
    [[nodiscard]] std::size_t stream_bytes_sent() const;
    // Exchanges (streams or silent answers) whose client went away before they ended.
    [[nodiscard]] std::size_t client_disconnects() const;

    // Polls the predicate until it holds or the time is up; returns its last value.
    static bool wait_until(const std::function<bool()>& predicate,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace qn::test
