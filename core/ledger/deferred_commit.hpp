// A thread that runs one action a fixed delay after it is first asked for, gathering the requests between.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qn {

// Runs `action` once, `delay` after the first `arm()` since its last run; further arms before then join
// that run. The action runs on the object's own thread, never with the object's lock held, and is not run
// again after `stop()` (which the destructor calls).
class DeferredCommit {
public:
    DeferredCommit(std::chrono::milliseconds delay, std::function<void()> action);
    ~DeferredCommit();
    DeferredCommit(const DeferredCommit&) = delete;
    DeferredCommit& operator=(const DeferredCommit&) = delete;

    void arm();
    // Joins the thread; a run already due is dropped (the owner settles what is left itself). Idempotent.
    void stop();

private:
    void serve(std::stop_token stop);

    const std::chrono::milliseconds delay_;
    const std::function<void()> action_;
    std::mutex mutex_;
    std::condition_variable_any armed_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    std::jthread thread_;  // last: it starts once everything it reads is ready
};

}  // namespace qn
