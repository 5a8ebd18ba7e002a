// libcurl's multi handle driven on an Asio strand through its socket interface, and the transfers it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "core/http/engine_settings.hpp"
#include "core/http/http_transfer.hpp"

namespace qn::http_detail {

using EngineStrand = asio::strand<asio::any_io_executor>;

// The multi handle and everything curl does, on one strand: curl names the sockets it waits on and its next
// time-out through callbacks, the strand waits for them and tells curl what happened
// (curl_multi_socket_action). Every member runs on the strand except active_transfers. The socket watches
// and the timer live in curl_driver.cpp, one transfer's work in curl_exchange.cpp.
class CurlDriver : public std::enable_shared_from_this<CurlDriver> {
public:
    static std::expected<std::shared_ptr<CurlDriver>, HttpError> create(EngineStrand strand,
                                                                        EngineSettings settings);
    ~CurlDriver();
    CurlDriver(const CurlDriver&) = delete;
    CurlDriver& operator=(const CurlDriver&) = delete;

    void start_transfer(const std::shared_ptr<Transfer>& transfer);
    // The owner took a chunk: unpause the transfer and deliver a held end.
    void resume(Transfer& transfer);
    // The owner is gone or gave up: remove the transfer (closing its connection if it is mid-exchange).
    void cancel(const std::shared_ptr<Transfer>& transfer);
    // Every transfer still running fails; nothing runs afterwards. Idempotent.
    void shut_down();

    // Number of transfers still driven; safe from any thread.
    [[nodiscard]] std::size_t active_transfers() const { return active_count_.load(); }

private:
    struct SocketWatch;

    CurlDriver(EngineStrand strand, EngineSettings settings);

    // curl_driver.cpp: sockets, timer, actions.
    static int on_socket(CURL* easy, curl_socket_t socket, int what, void* user, void* socket_data);
    static int on_timer(CURLM* multi, long timeout_ms, void* user);
    static curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address);
    static int on_close_socket(void* user, curl_socket_t socket);
    void watch(curl_socket_t socket, int what);
    void arm(curl_socket_t socket, SocketWatch& watch);
    void on_ready(curl_socket_t socket, std::uint64_t watch_id, int direction, boost::system::error_code ec);
    [[nodiscard]] SocketWatch* find_watch(curl_socket_t socket, std::uint64_t watch_id);
    void set_timer(long timeout_ms);
    void act(curl_socket_t socket, int events);
    void settle_completed();
    void count_active();

    // curl_exchange.cpp: one transfer.
    void configure(CURL* easy, const std::shared_ptr<Transfer>& transfer, const std::string& proxy);
    [[nodiscard]] CURL* take_handle();
    void release_handle(Transfer& transfer);
    void finish(Transfer* transfer, CURLcode result);
    void fail(Transfer& transfer, std::string text);
    void fail_at_shut_down(Transfer& transfer);
    static void deliver_end(Transfer& transfer, boost::system::error_code ec, std::string text);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

    EngineStrand strand_;
    EngineSettings settings_;
    CURLM* multi_ = nullptr;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketWatch>> watches_;
    std::uint64_t last_watch_id_ = 0;
    asio::steady_timer timer_;
    std::uint64_t timer_generation_ = 0;  // a wait of an older generation was replaced
    std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
    static constexpr std::size_t idle_handle_limit = 16;
    std::vector<CURL*> idle_handles_;  // easy handles reset for the next transfer
    std::atomic<std::size_t> active_count_{0};
    bool stopped_ = false;
};

}  // namespace qn::http_detail
