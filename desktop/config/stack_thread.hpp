// Running work on a thread with a stack of a chosen size, which std::thread cannot give.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace qn {

// A thread with a stack of a chosen size (std::thread cannot set one). Joined on destruction.
class StackThread {
public:
    static std::expected<StackThread, std::string> start(std::size_t stack_size, std::function<void()> body);

    StackThread(StackThread&& other) noexcept;
    StackThread& operator=(StackThread&& other) noexcept;
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    ~StackThread();

    void join();

private:
    StackThread() = default;

    std::optional<pthread_t> thread_;
};

// Runs `body` on a thread of its own with the given stack size and waits for its result.
template <typename Body>
auto run_with_stack(std::size_t stack_size, Body&& body)
    -> std::expected<std::invoke_result_t<Body>, std::string> {
    std::optional<std::invoke_result_t<Body>> result;
    auto thread = StackThread::start(stack_size, [&] { result.emplace(std::forward<Body>(body)()); });
    if (!thread) return std::unexpected(std::move(thread.error()));
    thread->join();
    return std::move(*result);
}

}  // namespace qn
