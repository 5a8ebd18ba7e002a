// A pthread with its stack size set in its attributes; the thread owns its body once it has started.
#include "desktop/config/stack_thread.hpp"

#include <cstring>
#include <memory>

namespace qn {
namespace {

void* run_body(void* argument) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() : status_(pthread_attr_init(&attributes_)) {}
    ~ThreadAttributes() {
        if (status_ == 0) pthread_attr_destroy(&attributes_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int status() const { return status_; }
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_{};
    // Declared after attributes_ because members are initialised in declaration order: the other
    // way round, the braces above would clear what pthread_attr_init had set.
    int status_;
};

std::string thread_error(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

}  // namespace

std::expected<StackThread, std::string> StackThread::start(std::size_t stack_size,
                                                           std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.status() != 0)
        return std::unexpected(thread_error("cannot create thread attributes", attributes.status()));
    if (const int code = pthread_attr_setstacksize(attributes.get(), stack_size); code != 0) {
        return std::unexpected(thread_error("cannot set the thread's stack size", code));
    }
    // On the heap because the new thread may first read it after start has returned.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t handle{};
    if (const int code = pthread_create(&handle, attributes.get(), &run_body, owned.get()); code != 0) {
        return std::unexpected(thread_error("cannot start a thread", code));
    }
    // Released only once pthread_create has succeeded; on failure the body is still freed here.
    // The thread may already have run and deleted it, so the pointer must not be followed any
    // more.
    owned.release();  // the thread owns the body now
    StackThread thread;
    thread.thread_ = handle;
    return thread;
}

// The source is left empty, so its destructor has nothing to join.
StackThread::StackThread(StackThread&& other) noexcept
    : thread_(std::exchange(other.thread_, std::nullopt)) {}

StackThread& StackThread::operator=(StackThread&& other) noexcept {
    if (this != &other) {
        // A thread already held is waited for first, so the assignment can block; overwriting its
        // handle would leave it unjoined.
        join();
        thread_ = std::exchange(other.thread_, std::nullopt);
    }
    return *this;
}

StackThread::~StackThread() {
    join();
}

void StackThread::join() {
    // Emptied after joining, so that a second call, or the destructor after an explicit join, does
    // nothing: joining a pthread twice is undefined.
    if (thread_) {
        pthread_join(*thread_, nullptr);
        thread_.reset();
    }
}

}  // namespace qn
