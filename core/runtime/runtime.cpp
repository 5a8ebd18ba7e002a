#include "core/runtime/runtime.hpp"

#include <algorithm>
#include <string>

#include "core/runtime/thread_name.hpp"

namespace qn {

namespace {

std::size_t pick_thread_count(std::size_t requested) {
    if (requested != 0) return requested;
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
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

Runtime::~Runtime() { stop(); }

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

}  // namespace qn
