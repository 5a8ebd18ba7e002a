// Two threads unless asked otherwise; a thread goes back to serving after a handler lets an exception out.
#include "core/runtime/runtime.hpp"

#include <string>

#include "core/runtime/thread_name.hpp"

namespace qn {

namespace {

// Two threads by default, whatever the machine: the gateway's work per request is a chain of short steps
// handed from thread to thread, and every further thread adds wake-ups and contention on the context's queue
// without adding capacity (the HTTP client has one thread of its own). Measured on the real program with a
// fake provider on loopback, 6 cores: six threads added 0.75-0.90 ms per request and served 4,100-4,800
// requests/s at 64 clients; two added 0.42-0.56 ms and served 6,100-7,300.
constexpr std::size_t default_thread_count = 2;

std::size_t pick_thread_count(std::size_t requested) {
    return requested != 0 ? requested : default_thread_count;
}

}  // namespace

Runtime::Runtime(std::size_t threads, std::string_view name)
    : context_(static_cast<int>(pick_thread_count(threads))), work_(context_.get_executor()) {
    const std::size_t count = pick_thread_count(threads);
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads_.emplace_back([this, name = std::string(name)] {
            name_this_thread(name);
            serve();
        });
    }
}

Runtime::~Runtime() {
    stop();
}

void Runtime::serve() {
    for (;;) {
        try {
            context_.run();
            return;
        } catch (...) {
            escaped_exceptions_.fetch_add(1);
        }
    }
}

void Runtime::stop() {
    work_.reset();
    context_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void Runtime::abandon_work() {
    stop();
    context_.shutdown();
}

}  // namespace qn
