// Tests of moving the gateway to another port: the reply and the stored port, refused ports, a port that
// cannot be bound or stored, and two starts at once.
#include "desktop/app/gateway_control.hpp"

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>

#include <thread>

#include <gtest/gtest.h>

#include "support/desktop/app_fixture.hpp"
#include "support/test_http_client.hpp"

namespace qn::test {
namespace {

using nlohmann::json;
namespace asio = boost::asio;

// A free port right now (bound and released again).
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

bool answers_health(std::uint16_t port) {
    try {
        test::TestHttpClient client(port, std::chrono::seconds(2));
        return client.request("GET", "/health").status == 200;
    } catch (...) {
        return false;
    }
}

class GatewayControlTest : public AppFixture {
protected:
    void SetUp() override {
        first_port_ = free_port();
        write_settings(first_port_, "qn-the-local-key");
        start();
        ASSERT_TRUE(answers_health(first_port_));
    }
    std::uint16_t first_port_ = 0;
};

TEST_F(GatewayControlTest, MovesToANewPortAndStoresOnlyThePort) {
    const auto next = free_port();
    const auto reply = call("set_port", {{"port", next}});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, (json{{"running", true},
                            {"base_url", "http://127.0.0.1:" + std::to_string(next)},
                            {"port", next},
                            {"api_key", "qn-the-local-key"},
                            {"error", nullptr}}));
    EXPECT_TRUE(answers_health(next));
    EXPECT_FALSE(answers_health(first_port_));
    EXPECT_EQ(read_file("settings.json"), settings_text(Settings{next, "qn-the-local-key"}));

    // The same port again restarts the server on it.
    ASSERT_TRUE(call("set_port", {{"port", next}}).value()["running"].get<bool>());
    EXPECT_TRUE(answers_health(next));
}

TEST_F(GatewayControlTest, RefusesReservedPortsWithoutStoppingTheGateway) {
    EXPECT_EQ(call("set_port", {{"port", 1023}}).error(), "请使用 1024 以上的端口");
    EXPECT_EQ(call("set_port", {{"port", 0}}).error(), "请使用 1024 以上的端口");
    EXPECT_TRUE(answers_health(first_port_));
    EXPECT_EQ(state_->settings.port, first_port_);
}

TEST_F(GatewayControlTest, ABindFailureStopsTheGatewayAndKeepsTheStoredPort) {
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io, {asio::ip::address_v4::loopback(), 0});
    const auto taken = holder.local_endpoint().port();
    const auto settings_before = read_file("settings.json");

    const auto reply = call("set_port", {{"port", taken}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), port_unusable_text(taken, "Address already in use (os error 98)"));
    const auto info = call("gateway_info").value();
    EXPECT_EQ(info, (json{{"running", false},
                          {"base_url", nullptr},
                          {"port", first_port_},
                          {"api_key", "qn-the-local-key"},
                          {"error", reply.error()}}));
    EXPECT_FALSE(answers_health(first_port_));
    EXPECT_EQ(read_file("settings.json"), settings_before);

    // A later successful start clears the error.
    const auto next = free_port();
    const auto recovered = call("set_port", {{"port", next}}).value();
    EXPECT_TRUE(recovered["running"].get<bool>());
    EXPECT_EQ(recovered["error"], json());
}

TEST_F(GatewayControlTest, AnUnwritableSettingsFileKeepsTheOldPortWhileTheGatewayMoves) {
    std::filesystem::remove(data_dir() / "settings.json");
    std::filesystem::create_directory(data_dir() / "settings.json");
    const auto next = free_port();
    const auto reply = call("set_port", {{"port", next}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().ends_with("(os error 21)")) << reply.error();
    const auto info = call("gateway_info").value();
    EXPECT_EQ(info["base_url"], "http://127.0.0.1:" + std::to_string(next));
    EXPECT_EQ(info["port"], first_port_);
    EXPECT_TRUE(answers_health(next));
}

TEST_F(GatewayControlTest, OverlappingStartsEndWithTheServerThatListens) {
    const auto a = free_port();
    auto b = free_port();
    while (b == a) b = free_port();
    auto first = asio::co_spawn(runtime_.executor(), start_gateway(state_, a), asio::use_future);
    auto second = asio::co_spawn(runtime_.executor(), start_gateway(state_, b), asio::use_future);
    EXPECT_TRUE(first.get().has_value());
    EXPECT_TRUE(second.get().has_value());
    const auto info = gateway_info(*state_);
    ASSERT_TRUE(info.base_url.has_value());
    // The replaced server closes its listener on its own strand shortly after it is told to stop; on a
    // busy machine that can take a moment, so wait for it instead of sampling once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers_health(a) && answers_health(b) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto listening = answers_health(a) ? a : b;
    EXPECT_FALSE(answers_health(a) && answers_health(b));
    EXPECT_EQ(*info.base_url, "http://127.0.0.1:" + std::to_string(listening));
}

}  // namespace
}  // namespace qn::test
