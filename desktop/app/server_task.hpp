// The handle of a running gateway server, by which a restart stops it.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace qn {

namespace asio = boost::asio;

// The handle of a running gateway server. Aborting it cancels the server's accept loop on its own strand,
// which closes the listener; connections already accepted run on by themselves.
class ServerTask {
public:
    using Strand = asio::strand<asio::any_io_executor>;

    ServerTask(Strand strand, std::shared_ptr<asio::cancellation_signal> signal)
        : strand_(std::move(strand)), signal_(std::move(signal)) {}

    [[nodiscard]] const Strand& strand() const { return strand_; }

    [[nodiscard]] asio::cancellation_signal& signal() const { return *signal_; }

    // Asks the server to stop; it does so on its strand, shortly after.
    void abort() const {
        asio::post(strand_, [signal = signal_] { signal->emit(asio::cancellation_type::terminal); });
    }

private:
    Strand strand_;
    std::shared_ptr<asio::cancellation_signal> signal_;
};

}  // namespace qn
