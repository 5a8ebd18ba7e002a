#include "core/runtime/async_mutex.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace qn {

using LockHandler = asio::any_completion_handler<void(boost::system::error_code, AsyncMutex::Guard)>;

struct AsyncMutex::State : std::enable_shared_from_this<AsyncMutex::State> {
    struct Waiter {
        std::uint64_t id;
        LockHandler handler;
        asio::any_io_executor executor;
    };

    mutable std::mutex mutex;
    bool locked = false;
    std::uint64_t next_id = 0;
    std::deque<Waiter> waiters;

    static void complete(Waiter waiter, boost::system::error_code ec, Guard guard) {
        // Always posted, never run inline: the caller may hold our mutex or be inside a cancellation.
        // If the posted handler is destroyed unrun (the context shut down), the guard it carries releases.
        asio::post(waiter.executor, asio::append(std::move(waiter.handler), ec, std::move(guard)));
    }

    void enqueue(LockHandler handler, asio::any_io_executor executor) {
        auto slot = handler.get_cancellation_slot();
        std::unique_lock lock(mutex);
        if (!locked) {
            locked = true;
            lock.unlock();
            complete({0, std::move(handler), std::move(executor)}, {}, Guard(shared_from_this()));
            return;
        }
        const std::uint64_t id = next_id++;
        waiters.push_back({id, std::move(handler), std::move(executor)});
        if (slot.is_connected()) {
            slot.assign([weak = weak_from_this(), id](asio::cancellation_type) {
                if (auto self = weak.lock()) self->cancel_waiter(id);
            });
        }
    }

    void cancel_waiter(std::uint64_t id) {
        std::unique_lock lock(mutex);
        for (auto it = waiters.begin(); it != waiters.end(); ++it) {
            if (it->id != id) continue;
            Waiter waiter = std::move(*it);
            waiters.erase(it);
            lock.unlock();
            complete(std::move(waiter), asio::error::operation_aborted, Guard());
            return;
        }
        // Not queued any more: the lock was already handed over; the guard in flight releases it.
    }

    void release() {
        std::unique_lock lock(mutex);
        if (waiters.empty()) {
            locked = false;
            return;
        }
        Waiter waiter = std::move(waiters.front());
        waiters.pop_front();
        lock.unlock();
        complete(std::move(waiter), {}, Guard(shared_from_this()));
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
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                            void(boost::system::error_code, Guard)>(
        [state = state_, executor](auto handler) { state->enqueue(LockHandler(std::move(handler)), executor); },
        asio::use_awaitable);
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
