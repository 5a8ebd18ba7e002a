/*
 * Posts a terminal cancellation to the server's strand, keeping the signal alive until emitted.
 */
#include "desktop/app/server_task.hpp"

#include <boost/asio/post.hpp>

namespace qn {

void ServerTask::abort() const {
    asio::post(strand_, [signal = signal_] { signal->emit(asio::cancellation_type::terminal); });
}

}  // namespace qn
