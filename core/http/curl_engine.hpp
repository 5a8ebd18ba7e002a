// The HTTP client's engine: libcurl's multi interface on a thread of its own, fed through commands.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/http/http_transfer.hpp"
#include "core/http/proxy_settings.hpp"

typedef void CURLM;

namespace qn::http_detail {

struct EngineSettings {
    std::string user_agent;  // empty: none is sent
    std::chrono::milliseconds connect_timeout{10'000};
    ProxySettings proxies;
    int max_redirects = 10;
};

// libcurl's multi interface driven by one thread of its own. Every curl call happens on that thread;
// other threads talk to it through commands, and it answers through the transfers' channels.
class CurlEngine {
public:
    static std::expected<std::shared_ptr<CurlEngine>, HttpError> start(EngineSettings settings);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    void submit(std::shared_ptr<Transfer> transfer);
    // The owner took a chunk: unpause the transfer and deliver a held end.
    void resume(std::shared_ptr<Transfer> transfer);
    // The owner is gone or gave up: remove the transfer (closing its connection if it is mid-exchange).
    void cancel(std::shared_ptr<Transfer> transfer);

    // Number of transfers the curl thread still drives (for tests).
    [[nodiscard]] std::size_t active_transfers() const { return active_count_.load(); }

private:
    explicit CurlEngine(EngineSettings settings);
    void post(std::function<void()> command);
    void run();
    void start_transfer(const std::shared_ptr<Transfer>& transfer);
    void release_handle(Transfer& transfer);
    void finish(Transfer* transfer, int curl_code);
    void fail(Transfer& transfer, std::string text);
    void deliver_end(Transfer& transfer, boost::system::error_code ec, std::string text);

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

    EngineSettings settings_;
    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::function<void()>> commands_;
    bool stopping_ = false;
    std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
    std::atomic<std::size_t> active_count_{0};
    std::thread thread_;
};

}  // namespace qn::http_detail
