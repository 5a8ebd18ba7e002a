// The blocking test client: each read runs its own io_context until done or timed out, then cancels.
#include "tests/support/test_http_client.hpp"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace qn::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Drives one loopback connection for a test, turning asynchronous reads into blocking calls with a
// time limit. Connecting and writing block directly; reads go through run, which works the private
// context on the caller's thread. Bytes read past a head stay in the shared buffer, so read_head
// can be followed by read_some without losing the start of the body.
struct TestHttpClient::Impl {
    asio::io_context context;
    tcp::socket socket{context};
    beast::flat_buffer buffer;
    std::chrono::milliseconds timeout{};
    bool last_was_head = false;

    // Runs one asynchronous read; gives up (cancelling it) after the time-out.
    template <class Start>
    boost::system::error_code run(Start start) {
        boost::system::error_code result = asio::error::timed_out;
        bool done = false;
        // A context that ran out of work stays stopped, and a second run would return at once
        // without this.
        context.restart();
        start([&](boost::system::error_code ec, std::size_t) {
            result = ec;
            done = true;
        });
        context.run_for(timeout);
        // The handler and the pending read refer to locals of this call and its caller, so the
        // cancelled read must finish before returning.
        if (!done) {
            boost::system::error_code ignored;
            socket.cancel(ignored);
            context.restart();
            context.run();
            // The cancelled handler has just stored its own error here; callers should see a
            // time-out instead.
            result = asio::error::timed_out;
        }
        return result;
    }
};

namespace {

template <class Message>
void copy_head(const Message& message, TestResponse& out) {
    out.status = message.result_int();
    out.reason = message.reason();
    for (const auto& field : message)
        out.headers.add(std::string(field.name_string()), std::string(field.value()));
}

}  // namespace

TestHttpClient::TestHttpClient(std::uint16_t port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
    impl_->timeout = timeout;
    // Blocks and throws on failure; the time-out covers reads only.
    impl_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
}

TestHttpClient::~TestHttpClient() = default;

TestResponse TestHttpClient::request(const std::string& method, const std::string& target,
                                     const HeaderMap& headers, const std::string& body) {
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    // A POST without a body still gets "Content-Length: 0", while a bare GET gets no length field.
    if (!body.empty() || method == "POST") request.prepare_payload();
    boost::system::error_code ec;
    http::write(impl_->socket, request, ec);
    if (ec) return {};
    // A reply to HEAD may announce a length yet carries no body, so the parser must be told not to
    // wait for one.
    impl_->last_was_head = method == "HEAD";
    return read_response();
}

void TestHttpClient::send_raw(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(impl_->socket, asio::buffer(bytes), ec);
}

TestResponse TestHttpClient::read_response() {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    // The exchange clears the flag, so it affects just one response.
    parser.skip(std::exchange(impl_->last_was_head, false));
    TestResponse out;
    const auto ec =
        impl_->run([&](auto handler) { http::async_read(impl_->socket, impl_->buffer, parser, handler); });
    // A reply cut short still hands over what arrived: with 4 of 10 announced bytes, body holds
    // those 4 and complete is false.
    if (parser.is_header_done()) copy_head(parser.get(), out);
    out.body = parser.get().body();
    out.complete = !ec;
    return out;
}

TestResponse TestHttpClient::read_head() {
    http::response_parser<http::empty_body> parser;
    TestResponse out;
    const auto ec = impl_->run(
        [&](auto handler) { http::async_read_header(impl_->socket, impl_->buffer, parser, handler); });
    if (parser.is_header_done()) copy_head(parser.get(), out);
    out.complete = !ec;
    return out;
}

std::string TestHttpClient::read_some(std::size_t max) {
    // Serves leftovers first without touching the socket: with 10 bytes buffered and a max of 4,
    // it returns 4 and keeps 6. Bytes come raw, chunk framing included.
    if (impl_->buffer.size() > 0) {
        const std::size_t n = std::min(max, impl_->buffer.size());
        std::string out(static_cast<const char*>(impl_->buffer.data().data()), n);
        impl_->buffer.consume(n);
        return out;
    }
    std::string out(max, '\0');
    std::size_t n = 0;
    const auto ec = impl_->run([&](auto handler) {
        impl_->socket.async_read_some(asio::buffer(out),
                                      [&n, handler](boost::system::error_code e, std::size_t got) mutable {
                                          // run passes on only the error, so the byte count is
                                          // saved here.
                                          n = got;
                                          handler(e, got);
                                      });
    });
    // A time-out, a close and a failure all give an empty string.
    out.resize(ec ? 0 : n);
    return out;
}

bool TestHttpClient::server_closed() {
    char byte = 0;
    const auto ec =
        impl_->run([&](auto handler) { impl_->socket.async_read_some(asio::buffer(&byte, 1), handler); });
    // A time-out means the connection is still open and gives false. So does an arriving byte,
    // which is consumed.
    return ec == asio::error::eof || ec == asio::error::connection_reset;
}

void TestHttpClient::close() {
    boost::system::error_code ignored;
    impl_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    impl_->socket.close(ignored);
}

}  // namespace qn::test
