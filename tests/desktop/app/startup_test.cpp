// Tests of starting on a data folder: the first start, broken files and their fallbacks, accounts re-derived
// from the catalog, a taken port, a full disk after a crash, a blocked folder.
#include "desktop/app/startup.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <regex>

#include <gtest/gtest.h>

#include "core/gateway/gateway_state.hpp"
#include "core/ledger/ledger.hpp"
#include "desktop/app/gateway_control.hpp"
#include "support/desktop/app_fixture.hpp"
#include "support/test_http_client.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

using StartupTest = AppFixture;
// Starts that fall back to the default port serve it, so they take turns with the other tests of that port.
using DefaultPortStartupTest = AppFixture;

TEST_F(DefaultPortStartupTest, FirstStartInAnEmptyFolderWritesSettingsAndLedgerOnly) {
    // The stored port is the default one; whether it is free on this machine does not matter here.
    start();
    const auto settings = read_settings(read_file("settings.json"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->port, 17890);
    EXPECT_TRUE(std::regex_match(settings->api_key, std::regex("qn-[0-9a-f]{36}")));
    EXPECT_EQ(state_->settings, *settings);
    EXPECT_EQ(state_->gateway->local_key(), settings->api_key);
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "usage.db"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "accounts.json"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "catalog.json"));
    EXPECT_TRUE(state_->accounts.empty());
    EXPECT_EQ(state_->catalog.providers.size(), builtin_catalog().providers.size());
    EXPECT_FALSE(state_->gateway->directory()->empty());
    EXPECT_EQ(std::filesystem::status(data_dir()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(StartupTest, ServesHealthOnTheStoredPortAndReportsIt) {
    write_settings(0, "qn-my-own-local-key");
    start();
    const auto info = call("gateway_info").value();
    ASSERT_TRUE(info["running"].get<bool>());
    EXPECT_EQ(info["port"], 0);
    EXPECT_EQ(info["api_key"], "qn-my-own-local-key");
    EXPECT_EQ(info["error"], json());
    const std::string base_url = info["base_url"];
    ASSERT_TRUE(base_url.starts_with("http://127.0.0.1:"));
    const auto port = static_cast<std::uint16_t>(std::stoi(base_url.substr(17)));
    test::TestHttpClient client(port);
    EXPECT_EQ(client.request("GET", "/health").status, 200u);
}

TEST_F(DefaultPortStartupTest, BrokenFilesFallBackAndAnUnreadableAccountsFileIsKeptAside) {
    write_file("catalog.json", "{not json");
    write_file("settings.json", R"({"port": 70000, "api_key": "qn-x"})");
    write_file("accounts.json", "[{\"id\": ");
    write_file("models.json", "not json either");
    start();
    EXPECT_EQ(state_->catalog.providers.size(), builtin_catalog().providers.size());
    EXPECT_TRUE(state_->accounts.empty());
    EXPECT_EQ(read_whole_file(data_dir() / "accounts.json.broken").value_or(""), "[{\"id\": ");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "accounts.json"));
    EXPECT_FALSE(state_->gateway->directory()->empty());
    const auto settings = read_settings(read_file("settings.json"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->port, 17890);
    EXPECT_NE(settings->api_key, "qn-x");
    EXPECT_EQ(read_file("catalog.json"), "{not json");
}

TEST_F(StartupTest, KeepsOddButValidSettingsAndAValidModelsDocumentWithoutModels) {
    write_file("settings.json", R"({"api_key": "k", "port": 0, "extra": true})");
    write_file("models.json", R"({"version": 2})");
    start();
    EXPECT_EQ(state_->settings, (Settings{0, "k"}));
    EXPECT_EQ(read_file("settings.json"), settings_text(Settings{0, "k"}));
    EXPECT_TRUE(state_->gateway->directory()->empty());
}

TEST_F(StartupTest, ReDerivesAccountsFromTheCatalogAndRewritesThemOnce) {
    auto stale = account_of("openrouter", "openrouter");
    stale.limits.clear();
    stale.quota_api = "https://stale.example/quota";
    auto orphan = account_of("nvidia-nim", "nvidia-nim");
    orphan.provider_id = "gone-provider";
    orphan.limits.clear();
    write_accounts({stale, orphan});
    start();
    const auto fresh = account_of("openrouter", "openrouter");
    ASSERT_EQ(state_->accounts.size(), 2u);
    EXPECT_EQ(state_->accounts[0].limits, fresh.limits);
    EXPECT_EQ(state_->accounts[0].quota_api, fresh.quota_api);
    EXPECT_EQ(state_->accounts[0].added_at, stale.added_at);
    EXPECT_EQ(state_->accounts[1], orphan);
    EXPECT_EQ(*read_accounts_file(data_dir() / "accounts.json"), state_->accounts);
    EXPECT_EQ(*state_->gateway->accounts(), state_->accounts);
}

TEST_F(StartupTest, AStoredPortThatIsTakenLeavesTheGatewayStoppedWithItsText) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), 0});
    const auto taken = holder.local_endpoint().port();
    write_settings(taken);
    start();
    const auto info = call("gateway_info").value();
    EXPECT_FALSE(info["running"].get<bool>());
    EXPECT_EQ(info["base_url"], json());
    EXPECT_EQ(info["port"], taken);
    const std::string error = info["error"];
    EXPECT_TRUE(error.starts_with("端口 " + std::to_string(taken) + " 无法使用（")) << error;
    EXPECT_TRUE(error.ends_with(" (os error 98)），请在“接入工具”里换一个端口")) << error;
}

// No file of this process may grow past its present size while it lives: a full disk as the program meets it.
class FullDisk {
public:
    explicit FullDisk(rlim_t largest_file) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit full{largest_file, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST_F(StartupTest, AFullDiskAfterACrashWithRowsInFlightDoesNotStopTheStart) {
    write_settings(0);
    // The crashed process's files, rows in flight included, as it left them: a copy taken while it ran.
    test::TemporaryFolder running;
    std::int64_t in_flight = 0;
    {
        auto ledger = ledger_open(running.path() / "usage.db");
        ASSERT_TRUE(ledger.has_value()) << ledger.error();
        for (; in_flight < 50; ++in_flight) {
            ASSERT_TRUE(ledger_begin(**ledger, "acc", std::string(500, 'm'), UtcTime::now()).has_value());
        }
        for (const char* name : {"usage.db", "usage.db-wal", "usage.db-shm"}) {
            std::filesystem::copy_file(running.path() / name, data_dir() / name);
        }
    }
    rlim_t largest = 0;
    for (const char* name : {"usage.db", "usage.db-wal", "usage.db-shm"}) {
        largest = std::max<rlim_t>(largest, std::filesystem::file_size(data_dir() / name));
    }
    {
        const FullDisk full(largest);
        start();
    }
    ASSERT_TRUE(call("gateway_info").value()["running"].get<bool>());
    // The rows could not be cleared; they stay for a later start.
    auto rows = ledger_recent(state_->gateway->ledger(), 100);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(std::ranges::count_if(*rows, [](const RequestRow& row) { return !row.status; }), in_flight);
}

TEST_F(StartupTest, FailsWhenTheDataFolderCannotBeCreated) {
    write_file("blocker", "a file where a folder should be");
    auto state = setup_app(StartupOptions{.data_dir = data_dir() / "blocker" / "app",
                                          .credentials = credentials_,
                                          .executor = runtime_.executor(),
                                          .opener = opener_,
                                          .routes = {},
                                          .background_tasks = false});
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qn::test
