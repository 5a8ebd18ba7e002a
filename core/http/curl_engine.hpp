// The HTTP client's engine: hands each transfer to the curl driver on its strand, on the caller's executor or
// on a thread of its own.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include "core/http/engine_settings.hpp"
#include "core/http/http_transfer.hpp"

namespace qn::http_detail {

class CurlDriver;

// Runs the curl driver on a strand: of the given executor (curl's work then runs on its threads, next to the
// transfers' owners), or of an io_context served by one thread of its own ("qn-http"). The members below
// are called from any thread; each hands its work to the strand.
class CurlEngine {
public:
    static std::expected<std::shared_ptr<CurlEngine>, HttpError> start(
        EngineSettings settings, std::optional<asio::any_io_executor> executor);
    // Every transfer still running fails with "HTTP client shut down".
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    void submit(std::shared_ptr<Transfer> transfer);
    // The owner took a chunk: unpause the transfer and deliver a held end.
    void resume(std::shared_ptr<Transfer> transfer);
    // The owner is gone or gave up: remove the transfer (closing its connection if it is mid-exchange).
    void cancel(std::shared_ptr<Transfer> transfer);

    // Number of transfers the driver still runs (for tests).
    [[nodiscard]] std::size_t active_transfers() const;

private:
    struct OwnThread;

    CurlEngine(std::unique_ptr<OwnThread> own_thread, asio::strand<asio::any_io_executor> strand);
    template <class Work>
    void on_strand(Work work);

    std::unique_ptr<OwnThread> own_thread_;  // none when running on the caller's executor
    asio::strand<asio::any_io_executor> strand_;
    std::shared_ptr<CurlDriver> driver_;
};

}  // namespace qn::http_detail
