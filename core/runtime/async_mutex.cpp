// Each waiter queues with its own channel; unlocking hands the lock to the first one and wakes it.
#include "core/runtime/async_mutex.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace qn {

namespace {

// One queued coroutine. The lock is handed over by marking it granted (under the state's mutex) and
// sending into its channel, which wakes it.
struct Waiter {
    explicit Waiter(const asio::any_io_executor& executor) : wake(executor, 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
    bool granted = false;
};

}  // namespace

struct AsyncMutex::State : std::enable_shared_from_this<AsyncMutex::State> {
    mutable std::mutex mutex;
    bool locked = false;
    std::deque<std::shared_ptr<Waiter>> waiters;

    void release() {
        std::shared_ptr<Waiter> next;
        {
            std::lock_guard lock(mutex);
            if (waiters.empty()) {
                locked = false;
                return;
            }
            next = std::move(waiters.front());
            waiters.pop_front();
            next->granted = true;  // ownership passes now, whether or not the waiter still waits
        }
        next->wake.try_send(boost::system::error_code{});
    }

    // Called when a waiter stops waiting without taking the lock (cancelled or destroyed): it leaves the
    // queue, or, if the lock was already handed to it, passes the lock on.
    void abandon(const std::shared_ptr<Waiter>& waiter) {
        bool owned = false;
        {
            std::lock_guard lock(mutex);
            const auto found = std::find(waiters.begin(), waiters.end(), waiter);
            if (found != waiters.end()) {
                waiters.erase(found);
            } else {
                owned = waiter->granted;
            }
        }
        if (owned) release();
    }
};

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        state_ = std::move(other.state_);
    }
    return *this;
}

void AsyncMutex::Guard::unlock() {
    if (auto state = std::exchange(state_, nullptr)) state->release();
}

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}

AsyncMutex::~AsyncMutex() = default;

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    auto state = state_;
    if (auto free = try_lock()) co_return std::move(*free);  // no waiter to set up when nobody holds it
    auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
    {
        std::lock_guard lock(state->mutex);
        if (!state->locked) {
            state->locked = true;
            co_return Guard(state);
        }
        state->waiters.push_back(waiter);
    }
    struct Abandon {
        std::shared_ptr<State> state;
        std::shared_ptr<Waiter> waiter;
        bool taken = false;
        ~Abandon() {
            if (!taken) state->abandon(waiter);
        }
    } abandon{state, waiter};
    auto [ec] = co_await waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable));
    if (!ec) {
        abandon.taken = true;
        co_return Guard(state);
    }
    throw boost::system::system_error(asio::error::operation_aborted);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
    std::lock_guard lock(state_->mutex);
    if (state_->locked) return std::nullopt;
    state_->locked = true;
    return Guard(state_);
}

std::size_t AsyncMutex::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiters.size();
}

}  // namespace qn
