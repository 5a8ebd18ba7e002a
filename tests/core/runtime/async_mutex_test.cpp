// Tests of the coroutine mutex: waiters served in arrival order, a cancelled waiter or holder passing the
// lock on, and no overlap among many contenders.
#include "core/runtime/async_mutex.hpp"

#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"

namespace qn {
namespace {

using test::FakeUpstream;

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
    Runtime runtime(4);
    AsyncMutex mutex;
    auto first = mutex.try_lock();
    ASSERT_TRUE(first);
    EXPECT_FALSE(mutex.try_lock());

    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 8; ++i) {
        done.push_back(asio::co_spawn(
            runtime.executor(),
            [&, i]() -> asio::awaitable<void> {
                auto guard = co_await mutex.lock();
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            },
            asio::use_future));
        // Queue them one after another so that arrival order is known.
        ASSERT_TRUE(
            FakeUpstream::wait_until([&] { return mutex.waiting() == static_cast<std::size_t>(i + 1); }));
    }
    first.reset();
    for (auto& f : done) f.get();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutex, CancelledWaiterLeavesTheQueueAndTheLockPassesOn) {
    Runtime runtime(2);
    AsyncMutex mutex;
    auto holder = mutex.try_lock();
    // The signal is emitted on the strand the coroutine runs on: a cancellation slot is not thread-safe.
    auto strand = asio::make_strand(runtime.executor());
    asio::cancellation_signal cancel;
    auto cancelled = asio::co_spawn(
        strand, [&]() -> asio::awaitable<void> { auto guard = co_await mutex.lock(); },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return mutex.waiting() == 1; }));
    auto next = asio::co_spawn(
        runtime.executor(),
        [&]() -> asio::awaitable<bool> {
            auto guard = co_await mutex.lock();
            co_return true;
        },
        asio::use_future);
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return mutex.waiting() == 2; }));

    asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    EXPECT_THROW(cancelled.get(), boost::system::system_error);
    EXPECT_EQ(mutex.waiting(), 1U);
    holder.reset();
    EXPECT_TRUE(next.get());
    EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutex, HolderCancelledWhileHoldingReleasesTheLock) {
    Runtime runtime(2);
    AsyncMutex mutex;
    // The holder runs on a strand and the signal is emitted there: once `holding` is seen, the emit can only
    // run after the holder has reached its wait.
    auto strand = asio::make_strand(runtime.executor());
    asio::cancellation_signal cancel;
    std::atomic<bool> holding{false};
    auto holder = asio::co_spawn(
        strand,
        [&]() -> asio::awaitable<void> {
            auto guard = co_await mutex.lock();
            holding = true;
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
            co_await timer.async_wait(
                asio::use_awaitable);  // holds the lock across a wait, then is cancelled
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return holding.load(); }));
    auto waiter = asio::co_spawn(
        runtime.executor(),
        [&]() -> asio::awaitable<bool> {
            auto guard = co_await mutex.lock();
            co_return true;
        },
        asio::use_future);
    ASSERT_TRUE(FakeUpstream::wait_until([&] { return mutex.waiting() == 1; }));
    asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    EXPECT_THROW(holder.get(), boost::system::system_error);
    EXPECT_TRUE(waiter.get());
}

TEST(AsyncMutex, ManyContendersNeverOverlap) {
    Runtime runtime(8);
    AsyncMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> total{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < 64; ++i) {
        done.push_back(asio::co_spawn(
            runtime.executor(),
            [&]() -> asio::awaitable<void> {
                for (int k = 0; k < 50; ++k) {
                    auto guard = co_await mutex.lock();
                    if (inside.fetch_add(1) != 0) overlaps += 1;
                    total += 1;
                    inside.fetch_sub(1);
                }
            },
            asio::use_future));
    }
    for (auto& f : done) f.get();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(total.load(), 64 * 50);
}

}  // namespace
}  // namespace qn
