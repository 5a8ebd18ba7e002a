// The gathering thread: it sleeps until armed, then until the deadline, then runs the action unlocked.
#include "core/ledger/deferred_commit.hpp"

#include "core/runtime/thread_name.hpp"

namespace qn {

DeferredCommit::DeferredCommit(std::chrono::milliseconds delay, std::function<void()> action)
    : delay_(delay), action_(std::move(action)), thread_([this](std::stop_token stop) {
          name_this_thread("qn-ledger-group");
          serve(stop);
      }) {}

DeferredCommit::~DeferredCommit() {
    stop();
}

void DeferredCommit::arm() {
    {
        std::scoped_lock lock(mutex_);
        if (due_) return;
        due_ = std::chrono::steady_clock::now() + delay_;
    }
    armed_.notify_one();
}

void DeferredCommit::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void DeferredCommit::serve(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!armed_.wait(lock, stop, [this] { return due_.has_value(); })) return;
        const auto due = *due_;
        // Nothing ends the wait early but a stop: later arms join this run.
        (void)armed_.wait_until(lock, stop, due, [] { return false; });
        if (stop.stop_requested()) return;
        due_.reset();
        lock.unlock();
        action_();
        lock.lock();
    }
}

}  // namespace qn
