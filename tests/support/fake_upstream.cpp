// The fake upstream's server: one coroutine per connection on two threads, recording each request and writing
// the scripted answer (whole, with a hand-written head, chunked, generated, cut off, or none).
#include "tests/support/fake_upstream.hpp"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace qn::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Serves scripted HTTP answers on loopback and tallies what clients asked for. The accept loop
// gives each connection a strand and a serve coroutine, which records a request, copies the script
// for its path and picks one of three ways to write the reply. Both threads share the scripts and
// records behind one mutex, while the connection, byte and disconnect counts are atomics. Socket
// errors come back as values through the token below, so a lost peer ends its coroutine with a
// plain co_return. The destructor has to stop and join the threads before the context goes.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

std::string path_of(std::string_view target) {
    if (const auto scheme = target.find("://"); scheme != std::string_view::npos) {
        const auto slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    return std::string(target.substr(0, target.find('?')));
}

}  // namespace

struct FakeUpstream::Impl {
    // Declared before the acceptor, which is built on it and so must be destroyed first. The hint
    // of 2 matches the threads the constructor starts.
    asio::io_context context{2};
    tcp::acceptor acceptor{context};
    std::vector<std::thread> threads;
    // Guards the scripts, the recorded requests, the keep flag and both request counts. It is not
    // recursive and is not held across a co_await.
    mutable std::mutex mutex;
    std::map<std::string, UpstreamScript> scripts;
    std::vector<RecordedRequest> recorded;
    bool keep_records = true;
    std::size_t request_total = 0;
    // The transparent comparison lets request_count look up a string_view without building a
    // string.
    std::map<std::string, std::size_t, std::less<>> path_counts;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> stream_bytes{0};
    std::atomic<std::size_t> disconnects{0};

    // Returns a copy, so a later on() for the same path cannot change an answer already being
    // written.
    UpstreamScript script_for(const std::string& path) {
        std::lock_guard lock(mutex);
        const auto found = scripts.find(path);
        if (found == scripts.end()) return UpstreamScript::reply(404, "{\"error\":\"not scripted\"}");
        return found->second;
    }

    // Waits until the client closes the connection.
    static asio::awaitable<void> wait_for_close(tcp::socket& socket) {
        char sink[1024];
        for (;;) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), tuple_awaitable);
            if (ec) co_return;
        }
    }

    template <class Fill>
    static void fill_head(http::response<Fill>& response, const UpstreamScript& script) {
        response.result(script.status);
        // Unlike set, insert keeps earlier fields of the same name, so a repeated header goes out
        // each time.
        for (const auto& [name, value] : script.headers) response.insert(name, value);
    }

    // True means the body was properly ended and the connection can carry another request; false
    // tells serve to drop it. The head is written by itself, so a client can see the status before
    // the first step's delay has passed.
    asio::awaitable<bool> write_stream(tcp::socket& socket, const UpstreamScript& script, bool keep_alive) {
        http::response<http::empty_body> response;
        fill_head(response, script);
        response.chunked(true);
        response.keep_alive(keep_alive);
        http::response_serializer<http::empty_body> serializer(response);
        if (auto [ec, n] = co_await http::async_write_header(socket, serializer, tuple_awaitable); ec)
            co_return false;
        auto send = [&](std::string_view bytes) -> asio::awaitable<bool> {
            // A chunk of size zero marks the end of a chunked body, so an empty step or an unset
            // trailer must write nothing. An empty step still waits out its delay.
            if (bytes.empty()) co_return true;
            auto [ec, n] =
                co_await asio::async_write(socket, http::make_chunk(asio::buffer(bytes)), tuple_awaitable);
            if (ec) {
                disconnects += 1;
                co_return false;
            }
            // Counts the payload without the chunk framing, and only once the whole piece is
            // written: "hello" adds 5, though 10 bytes go out.
            stream_bytes += bytes.size();
            co_return true;
        };
        asio::steady_timer timer(socket.get_executor());
        if (script.chunks) {
            for (const auto& step : *script.chunks) {
                // The delay runs from the end of the previous write, not from the start of the
                // stream.
                if (step.delay.count() > 0) {
                    timer.expires_after(step.delay);
                    co_await timer.async_wait(tuple_awaitable);
                }
                if (!co_await send(step.bytes)) co_return false;
            }
        }
        std::string piece;
        // With 150000 bytes in chunks of 65536 the pieces are 65536, 65536 and 18928. The chunk
        // size must be above zero, because the loop advances by it.
        for (std::size_t sent = 0; sent < script.generated_bytes;) {
            const std::size_t size = std::min(script.generated_chunk, script.generated_bytes - sent);
            piece.resize(size);
            // The index is the offset in the whole body, so the pattern runs on across pieces:
            // after 65536 bytes the next piece starts with 'q' (65536 % 26 is 16), not 'a'.
            for (std::size_t i = 0; i < size; ++i) piece[i] = generated_byte(sent + i);
            if (!co_await send(piece)) co_return false;
            sent += size;
        }
        if (!co_await send(script.generated_trailer)) co_return false;
        // With no last chunk written, false makes serve drop the socket, and the client sees a
        // body that stops short.
        if (script.cut_after_chunks) {
            if (script.reset_connection) {
                boost::system::error_code ignored;
                // Lingering for zero seconds turns the coming close into a reset and discards
                // unsent data. It has to be set before serve returns and destroys the socket.
                socket.set_option(asio::socket_base::linger(true, 0), ignored);
            }
            co_return false;
        }
        // Without this closing chunk a client on a kept connection would go on waiting for more
        // body.
        auto [ec, n] = co_await asio::async_write(socket, http::make_chunk_last(), tuple_awaitable);
        co_return !ec;
    }

    // A whole reply whose head is written by hand (Beast's fields cannot hold every field a peer may send,
    // nor can Beast write an empty reason phrase).
    static asio::awaitable<bool> write_raw_head_reply(tcp::socket& socket, const UpstreamScript& script) {
        // An empty reason gives "HTTP/1.1 200 " with the space kept; "Scripted" stands in when
        // only raw headers chose this path.
        std::string head =
            "HTTP/1.1 " + std::to_string(script.status) + " " + script.reason.value_or("Scripted") + "\r\n";
        for (const auto& fields : {script.headers, script.raw_headers}) {
            for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
        }
        head += "Content-Length: " + std::to_string(script.body.size()) + "\r\n\r\n";
        // The buffers only point at head and the script's body; both outlive the write, one in
        // this coroutine's frame and the other in serve's.
        const std::array<asio::const_buffer, 2> reply{asio::buffer(head), asio::buffer(script.body)};
        auto [ec, n] = co_await asio::async_write(socket, reply, tuple_awaitable);
        co_return !ec;
    }

    // Owns the socket, so each co_return closes the connection. Requests are answered strictly one
    // after another.
    asio::awaitable<void> serve(tcp::socket socket) {
        // As providers' servers do: a stream's pieces go out at once, not held back until the previous
        // one is acknowledged.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // Lives outside the loop because a read may take in bytes of the next request, which the
        // next parser must find here.
        beast::flat_buffer buffer;
        for (;;) {
            // A parser handles a single message, so each request gets a new one.
            http::request_parser<http::string_body> parser;
            parser.body_limit(boost::none);
            parser.header_limit(1024 * 1024);
            auto [ec, n] = co_await http::async_read(socket, buffer, parser, tuple_awaitable);
            if (ec) co_return;
            auto request = parser.release();
            RecordedRequest record;
            record.method = std::string(request.method_string());
            record.target = std::string(request.target());
            record.path = path_of(record.target);
            for (const auto& field : request)
                record.headers.add(std::string(field.name_string()), std::string(field.value()));
            record.body = request.body();
            {
                // Recording comes before answering, so a client that has its reply can count on
                // the request being listed. The block ends the lock early because script_for takes
                // the same mutex.
                std::lock_guard lock(mutex);
                ++request_total;
                ++path_counts[record.path];
                if (keep_records) recorded.push_back(record);
            }
            const UpstreamScript script = script_for(record.path);
            // Checked first, so a silent script ignores its delay, body and chunks.
            if (script.never_answer) {
                co_await wait_for_close(socket);
                disconnects += 1;
                co_return;
            }
            if (script.head_delay.count() > 0) {
                asio::steady_timer timer(socket.get_executor(), script.head_delay);
                co_await timer.async_wait(tuple_awaitable);
            }
            const bool keep_alive = request.keep_alive();
            // A set but empty list of chunks still streams: a head and the last chunk. Streaming
            // also wins over raw headers and a custom reason, which are then not used.
            if (script.chunks || script.generated_bytes > 0) {
                if (!co_await write_stream(socket, script, keep_alive)) co_return;
            } else if (!script.raw_headers.empty() || script.reason) {
                if (!co_await write_raw_head_reply(socket, script)) co_return;
            } else {
                http::response<http::string_body> response;
                fill_head(response, script);
                response.body() = script.body;
                // Sets Content-Length from the body, so the body must be in place by now.
                response.prepare_payload();
                response.keep_alive(keep_alive);
                auto [write_error, written] = co_await http::async_write(socket, response, tuple_awaitable);
                if (write_error) co_return;
            }
            if (!keep_alive) {
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_send, ignored);
                co_return;
            }
        }
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            // One strand per connection keeps its handlers from overlapping while other
            // connections run on the second thread.
            auto strand = asio::make_strand(context);
            auto [ec, socket] = co_await acceptor.async_accept(strand, tuple_awaitable);
            if (ec) co_return;
            connections += 1;
            asio::co_spawn(strand, serve(std::move(socket)), asio::detached);
        }
    }
};

UpstreamScript UpstreamScript::reply(unsigned status, std::string body, std::string content_type) {
    UpstreamScript script;
    script.status = status;
    script.body = std::move(body);
    // An empty type leaves the header out, which redirect relies on.
    if (!content_type.empty()) script.headers.add("Content-Type", std::move(content_type));
    return script;
}

UpstreamScript UpstreamScript::stream(std::vector<ScriptStep> steps, std::string content_type) {
    UpstreamScript script;
    script.chunks = std::move(steps);
    if (!content_type.empty()) script.headers.add("Content-Type", std::move(content_type));
    return script;
}

// Only the sizes are stored; write_stream makes the bytes as it sends, holding one piece at a
// time.
UpstreamScript UpstreamScript::generated(std::size_t bytes, std::size_t chunk) {
    UpstreamScript script;
    script.generated_bytes = bytes;
    script.generated_chunk = chunk;
    script.headers.add("Content-Type", "application/octet-stream");
    return script;
}

UpstreamScript UpstreamScript::silent() {
    UpstreamScript script;
    script.never_answer = true;
    return script;
}

UpstreamScript UpstreamScript::redirect(unsigned status, std::string location) {
    UpstreamScript script = reply(status, "", "");
    script.headers.add("Location", std::move(location));
    return script;
}

FakeUpstream::FakeUpstream() : impl_(std::make_shared<Impl>()) {
    // Port 0 lets the system choose a free port, which is read back once the socket is bound.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // Spawned before the threads start, since run() returns at once when a context has no work.
    // Clients may connect as soon as listen() has succeeded.
    asio::co_spawn(impl_->context, impl_->accept_loop(), asio::detached);
    for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->context.run(); });
}

FakeUpstream::~FakeUpstream() {
    impl_->context.stop();
    // The threads hold a bare pointer to the Impl, so they must be finished before impl_ is
    // released.
    for (auto& thread : impl_->threads) thread.join();
    // Destroying the context (with impl_) closes every connection still open.
}

std::string FakeUpstream::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Replaces an earlier script for the path. Give the path without a query, as lookups use the
// stripped form.
void FakeUpstream::on(std::string path, UpstreamScript script) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[std::move(path)] = std::move(script);
}

std::vector<RecordedRequest> FakeUpstream::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::size_t FakeUpstream::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->request_total;
}

std::size_t FakeUpstream::request_count(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->path_counts.find(path);
    return found == impl_->path_counts.end() ? 0 : found->second;
}

// Turning this off keeps what was already recorded.
void FakeUpstream::keep_requests(bool keep) {
    std::lock_guard lock(impl_->mutex);
    impl_->keep_records = keep;
}

std::size_t FakeUpstream::connections_accepted() const {
    return impl_->connections.load();
}
std::size_t FakeUpstream::stream_bytes_sent() const {
    return impl_->stream_bytes.load();
}
std::size_t FakeUpstream::client_disconnects() const {
    return impl_->disconnects.load();
}

bool FakeUpstream::wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        // The last look catches a condition that came true during the final sleep.
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace qn::test
