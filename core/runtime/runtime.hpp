// The program's asynchronous runtime: one io_context served by a fixed set of named threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace qn {

namespace asio = boost::asio;

// The program's asynchronous runtime: one io_context served by a fixed set of threads. Coroutines
// (asio::awaitable) run on it; its threads are joined when it is destroyed. An exception that a handler
// lets out never ends the program: the operation it belonged to is dropped (a coroutine waiting on it is
// destroyed, unwinding its resources) and the thread goes on serving the others.
class Runtime {
public:
    // threads == 0 picks two threads (see runtime.cpp for why not one per core). The threads carry `name` (at
    // most 15 bytes are kept), so that tools listing a process's threads tell them apart.
    explicit Runtime(std::size_t threads = 0, std::string_view name = "qn-runtime");
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    [[nodiscard]] asio::io_context& context() { return context_; }
    [[nodiscard]] asio::any_io_executor executor() { return context_.get_executor(); }
    // Exceptions caught from handlers so far: each is a fault of the code that threw.
    [[nodiscard]] std::size_t escaped_exceptions() const { return escaped_exceptions_.load(); }

    // Stops the context and joins the threads; pending work is abandoned. Idempotent.
    void stop();

    // Stops, then destroys the pending work: the handlers still queued and the operations still waiting
    // (timers, sockets, channels), which unwinds the coroutines that waited on them. The context itself
    // stays until the runtime is destroyed, so what still refers to it can be let go safely. Idempotent.
    void abandon_work();

private:
    // An io_context whose pending work can be destroyed before the context is.
    class Context : public asio::io_context {
    public:
        using asio::execution_context::shutdown;
        using asio::io_context::io_context;
    };

    void serve();

    Context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> escaped_exceptions_{0};
};

}  // namespace qn
