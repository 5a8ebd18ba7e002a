// A fair mutex for coroutines: waiting suspends the coroutine, not its thread, and may be cancelled.
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

namespace qn {

namespace asio = boost::asio;

// A fair (first come, first served) mutex for coroutines. Waiting suspends the coroutine without
// blocking a thread. Ownership is an RAII Guard: it is released when the guard goes out of scope, also
// when the holding coroutine is cancelled or destroyed; a waiter that is cancelled leaves the queue (and
// if the lock had already been handed to it, passes it on). Thread-safe; it guards no data itself.
class AsyncMutex {
    struct State;

public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        // Releases early; the guard is empty afterwards.
        void unlock();

    private:
        friend struct AsyncMutex::State;
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    AsyncMutex();
    ~AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Waits for the lock, in arrival order. Throws boost::system::system_error (operation_aborted) when
    // the waiting coroutine is cancelled.
    asio::awaitable<Guard> lock();

    // Takes the lock only when it is free and nobody waits.
    std::optional<Guard> try_lock();

    // Number of coroutines queued for the lock (for tests and diagnostics).
    [[nodiscard]] std::size_t waiting() const;

private:
    std::shared_ptr<State> state_;
};

}  // namespace qn
