#include "tests/support/test_http_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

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

struct TestHttpClient::Impl {
    asio::io_context context;
    tcp::socket socket{context};
    beast::flat_buffer buffer;
};

namespace {

template <class Message>
void copy_head(const Message& message, TestResponse& out) {
    out.status = message.result_int();
    for (const auto& field : message) out.headers.add(std::string(field.name_string()), std::string(field.value()));
}

}  // namespace

TestHttpClient::TestHttpClient(std::uint16_t port, std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) {
    impl_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(impl_->socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

TestHttpClient::~TestHttpClient() = default;

TestResponse TestHttpClient::request(const std::string& method, const std::string& target, const HeaderMap& headers,
                                     const std::string& body) {
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    if (!body.empty() || method == "POST") request.prepare_payload();
    boost::system::error_code ec;
    http::write(impl_->socket, request, ec);
    if (ec) return {};
    return read_response();
}

void TestHttpClient::send_raw(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(impl_->socket, asio::buffer(bytes), ec);
}

TestResponse TestHttpClient::read_response() {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    TestResponse out;
    boost::system::error_code ec;
    http::read(impl_->socket, impl_->buffer, parser, ec);
    if (parser.is_header_done()) copy_head(parser.get(), out);
    out.body = parser.get().body();
    out.complete = !ec;
    return out;
}

TestResponse TestHttpClient::read_head() {
    http::response_parser<http::empty_body> parser;
    TestResponse out;
    boost::system::error_code ec;
    http::read_header(impl_->socket, impl_->buffer, parser, ec);
    if (parser.is_header_done()) copy_head(parser.get(), out);
    out.complete = !ec;
    return out;
}

std::string TestHttpClient::read_some(std::size_t max) {
    if (impl_->buffer.size() > 0) {
        const std::size_t n = std::min(max, impl_->buffer.size());
        std::string out(static_cast<const char*>(impl_->buffer.data().data()), n);
        impl_->buffer.consume(n);
        return out;
    }
    std::string out(max, '\0');
    boost::system::error_code ec;
    const std::size_t n = impl_->socket.read_some(asio::buffer(out), ec);
    out.resize(ec ? 0 : n);
    return out;
}

bool TestHttpClient::server_closed() {
    char byte = 0;
    boost::system::error_code ec;
    const std::size_t n = impl_->socket.read_some(asio::buffer(&byte, 1), ec);
    return n == 0 && (ec == asio::error::eof || ec == asio::error::connection_reset);
}

void TestHttpClient::close() {
    boost::system::error_code ignored;
    impl_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    impl_->socket.close(ignored);
}

}  // namespace qn::test
