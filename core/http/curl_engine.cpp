// The engine's strand (the caller's executor or a thread of its own) and the hand-over of each call to it.
#include "core/http/curl_engine.hpp"

#include <thread>

#include <boost/asio/defer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/http/curl_driver.hpp"
#include "core/runtime/thread_name.hpp"

namespace qn::http_detail {

// The io_context and thread of an engine given no executor.
struct CurlEngine::OwnThread {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
};

std::expected<std::shared_ptr<CurlEngine>, HttpError> CurlEngine::start(
    EngineSettings settings, std::optional<asio::any_io_executor> executor) {
    std::unique_ptr<OwnThread> own_thread;
    if (!executor) {
        own_thread = std::make_unique<OwnThread>();
        executor = own_thread->context.get_executor();
    }
    auto strand = asio::make_strand(*executor);
    auto driver = CurlDriver::create(strand, std::move(settings));
    if (!driver) return std::unexpected(driver.error());
    std::shared_ptr<CurlEngine> engine(new CurlEngine(std::move(own_thread), strand));
    engine->driver_ = std::move(*driver);
    if (engine->own_thread_) {
        engine->own_thread_->thread = std::thread([context = &engine->own_thread_->context] {
            name_this_thread("qn-http");
            context->run();
        });
    }
    return engine;
}

CurlEngine::CurlEngine(std::unique_ptr<OwnThread> own_thread, asio::strand<asio::any_io_executor> strand)
    : own_thread_(std::move(own_thread)), strand_(std::move(strand)) {}

CurlEngine::~CurlEngine() {
    // The driver ends on its strand, after the work handed to it before; the last handler holding it ends it.
    asio::post(strand_, [driver = std::move(driver_)] { driver->shut_down(); });
    if (own_thread_) {
        own_thread_->work.reset();
        own_thread_->thread.join();  // the context runs out of work once the driver let go of its sockets
    }
}

template <class Work>
void CurlEngine::on_strand(Work work) {
    // A handler that comes after the driver ended does nothing.
    asio::defer(strand_, [driver = std::weak_ptr<CurlDriver>(driver_), work = std::move(work)]() mutable {
        if (auto alive = driver.lock()) work(*alive);
    });
}

void CurlEngine::submit(std::shared_ptr<Transfer> transfer) {
    on_strand([transfer = std::move(transfer)](CurlDriver& driver) { driver.start_transfer(transfer); });
}

void CurlEngine::resume(std::shared_ptr<Transfer> transfer) {
    on_strand([transfer = std::move(transfer)](CurlDriver& driver) { driver.resume(*transfer); });
}

void CurlEngine::cancel(std::shared_ptr<Transfer> transfer) {
    on_strand([transfer = std::move(transfer)](CurlDriver& driver) { driver.cancel(transfer); });
}

std::size_t CurlEngine::active_transfers() const {
    return driver_->active_transfers();
}

}  // namespace qn::http_detail
