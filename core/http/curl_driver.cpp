// The multi handle on its strand: watches on curl's sockets, the one timer for curl's time-out, and the
// actions that tell curl what happened.
#include "core/http/curl_driver.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include <boost/asio/defer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "core/net/close_on_exec_scope.hpp"

namespace qn::http_detail {

namespace {

std::once_flag global_init_once;

}  // namespace

// One socket curl waits on. The descriptor only watches: the socket stays curl's, so it is released, never
// closed, when the watch ends.
struct CurlDriver::SocketWatch {
    SocketWatch(const EngineStrand& strand, std::uint64_t watch_id) : descriptor(strand), id(watch_id) {}
    ~SocketWatch() { (void)descriptor.release(); }
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    asio::posix::stream_descriptor descriptor;
    std::uint64_t id;  // tells a watch from a later one on a reused descriptor number
    int wanted = CURL_POLL_NONE;
    bool reading = false;  // a wait for readability is pending
    bool writing = false;
};

std::expected<std::shared_ptr<CurlDriver>, HttpError> CurlDriver::create(EngineStrand strand,
                                                                         EngineSettings settings) {
    CURLcode init = CURLE_OK;
    std::call_once(global_init_once, [&] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init != CURLE_OK) return std::unexpected(HttpError{curl_easy_strerror(init)});
    std::shared_ptr<CurlDriver> driver(new CurlDriver(std::move(strand), std::move(settings)));
    if (driver->multi_ == nullptr) return std::unexpected(HttpError{"cannot create the HTTP client"});
    return driver;
}

CurlDriver::CurlDriver(EngineStrand strand, EngineSettings settings)
    : strand_(std::move(strand)), settings_(std::move(settings)), timer_(strand_) {
    {
        // The multi handle's wake-up socket pair is opened without close-on-exec.
        const CloseOnExecScope close_on_exec;
        multi_ = curl_multi_init();
    }
    if (multi_ == nullptr) return;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlDriver::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlDriver::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 128L);
}

CurlDriver::~CurlDriver() {
    shut_down();
    // Closes the pooled connections (through on_close_socket, while the watches still exist).
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    for (CURL* easy : idle_handles_) curl_easy_cleanup(easy);
}

void CurlDriver::shut_down() {
    if (stopped_) return;
    stopped_ = true;
    ++timer_generation_;
    timer_.cancel();
    auto running = std::move(active_);
    active_.clear();
    count_active();
    for (auto& [raw, transfer] : running) fail_at_shut_down(*transfer);
}

void CurlDriver::count_active() {
    active_count_.store(active_.size());
}

// Curl stops waiting on a connection's socket when it goes back to the pool (CURL_POLL_REMOVE); the watch
// stays, so that the next transfer on the connection does not register the socket with the reactor again.
// A wait still pending then finds that nothing is wanted and ends.
int CurlDriver::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto& driver = *static_cast<CurlDriver*>(user);
    if (what == CURL_POLL_REMOVE) {
        if (const auto found = driver.watches_.find(socket); found != driver.watches_.end())
            found->second->wanted = CURL_POLL_NONE;
    } else {
        driver.watch(socket, what);
    }
    return 0;
}

// Curl opens and closes its connections' sockets here: opened close-on-exec (curl's own sockets are not),
// so that no child process of the program inherits one; the watch on a socket ends before it is closed, so
// that the descriptor number can come back for another socket.
curl_socket_t CurlDriver::on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // A watch left on this number would be stale: its socket was closed without curl saying so.
    if (socket != CURL_SOCKET_BAD) static_cast<CurlDriver*>(user)->watches_.erase(socket);
    return socket;
}

int CurlDriver::on_close_socket(void* user, curl_socket_t socket) {
    static_cast<CurlDriver*>(user)->watches_.erase(socket);
    return ::close(socket);
}

void CurlDriver::watch(curl_socket_t socket, int what) {
    auto& slot = watches_[socket];
    if (!slot) {
        auto fresh = std::make_unique<SocketWatch>(strand_, ++last_watch_id_);
        boost::system::error_code ec;
        fresh->descriptor.assign(socket, ec);
        if (ec) {
            // Not watchable: curl learns it as an error on the socket, after this callback returns.
            watches_.erase(socket);
            asio::defer(strand_, [weak = weak_from_this(), socket] {
                if (auto driver = weak.lock(); driver && !driver->stopped_)
                    driver->act(socket, CURL_CSELECT_ERR);
            });
            return;
        }
        slot = std::move(fresh);
    }
    slot->wanted = what;
    arm(socket, *slot);
}

void CurlDriver::arm(curl_socket_t socket, SocketWatch& watch) {
    const auto wait = [&](asio::posix::descriptor_base::wait_type type, int direction) {
        watch.descriptor.async_wait(
            type, [weak = weak_from_this(), socket, id = watch.id, direction](boost::system::error_code ec) {
                if (auto driver = weak.lock()) driver->on_ready(socket, id, direction, ec);
            });
    };
    if ((watch.wanted & CURL_POLL_IN) != 0 && !watch.reading) {
        watch.reading = true;
        wait(asio::posix::descriptor_base::wait_read, CURL_POLL_IN);
    }
    if ((watch.wanted & CURL_POLL_OUT) != 0 && !watch.writing) {
        watch.writing = true;
        wait(asio::posix::descriptor_base::wait_write, CURL_POLL_OUT);
    }
}

CurlDriver::SocketWatch* CurlDriver::find_watch(curl_socket_t socket, std::uint64_t watch_id) {
    const auto found = watches_.find(socket);
    if (found == watches_.end() || found->second->id != watch_id) return nullptr;
    return found->second.get();
}

void CurlDriver::on_ready(curl_socket_t socket, std::uint64_t watch_id, int direction,
                          boost::system::error_code ec) {
    if (stopped_) return;
    SocketWatch* watch = find_watch(socket, watch_id);
    if (watch == nullptr) return;  // curl let go of the socket meanwhile
    (direction == CURL_POLL_IN ? watch->reading : watch->writing) = false;
    if (ec == asio::error::operation_aborted) return;
    if ((watch->wanted & direction) == 0) return;  // curl no longer waits for this
    int events = direction == CURL_POLL_IN ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    if (ec) events = CURL_CSELECT_ERR;
    act(socket, events);
    // Curl says so when what it waits for changes; while it stays the same, the same wait goes on.
    if (SocketWatch* still = find_watch(socket, watch_id)) arm(socket, *still);
}

int CurlDriver::on_timer(CURLM*, long timeout_ms, void* user) {
    static_cast<CurlDriver*>(user)->set_timer(timeout_ms);
    return 0;
}

void CurlDriver::set_timer(long timeout_ms) {
    const std::uint64_t generation = ++timer_generation_;
    timer_.cancel();
    if (timeout_ms < 0 || stopped_) return;  // no time-out pending
    auto expired = [weak = weak_from_this(), generation](boost::system::error_code ec = {}) {
        auto driver = weak.lock();
        if (!driver || driver->stopped_ || ec || driver->timer_generation_ != generation) return;
        driver->act(CURL_SOCKET_TIMEOUT, 0);
    };
    if (timeout_ms == 0) {
        // Due at once (a new transfer, an unpaused one): right after this handler, not through the reactor.
        asio::defer(strand_, std::move(expired));
        return;
    }
    timer_.expires_after(std::chrono::milliseconds(timeout_ms));
    timer_.async_wait(std::move(expired));
}

void CurlDriver::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    settle_completed();
}

void CurlDriver::settle_completed() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        finish(transfer, message->data.result);
    }
}

}  // namespace qn::http_detail
