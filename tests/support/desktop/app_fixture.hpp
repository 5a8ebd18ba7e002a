// The fixture that starts the program as it starts (data folder, in-memory credentials, runtime, dispatcher)
// and calls commands as the page does, and a URL opener that records what it was asked to open.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/catalog/catalog_json.hpp"
#include "core/fs/atomic_file.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/accounts_store.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/app/builtin_documents.hpp"
#include "desktop/app/gateway_control.hpp"
#include "desktop/app/startup.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/credentials/secrets.hpp"
#include "desktop/settings/settings.hpp"
#include "support/desktop/memory_credential_store.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn::test {

// A URL opener that remembers what it was asked to open.
class RecordingOpener final : public UrlOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override {
        opened.push_back(url);
        if (failure) return std::unexpected(*failure);
        return {};
    }
    std::vector<std::string> opened;
    std::optional<std::string> failure;
};

// A data folder, the in-memory credential store, a runtime and the dispatcher, started the way the
// program starts, and commands called the way the page calls them.
class AppFixture : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return folder_.path() / "app"; }

    // Seeds the data folder before start().
    void write_file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(data_dir());
        std::ofstream(data_dir() / name, std::ios::binary) << text;
    }
    void write_settings(std::uint16_t port, const std::string& key = "qn-test-local-key") {
        write_file("settings.json", settings_text(Settings{port, key}));
    }
    std::string read_file(const std::string& name) const {
        auto text = read_whole_file(data_dir() / name);
        return text ? *text : std::string();
    }

    static const Catalog& builtin_catalog() {
        static const Catalog catalog = *parse_catalog(builtin_catalog_text());
        return catalog;
    }
    static Account account_of(const std::string& id, const std::string& provider_id) {
        const auto* provider = find_provider(builtin_catalog(), provider_id);
        EXPECT_NE(provider, nullptr);
        auto account = new_account(id, *provider, std::nullopt, 0.9);
        EXPECT_TRUE(account.has_value());
        return *account;
    }
    void write_accounts(const std::vector<Account>& accounts) {
        std::filesystem::create_directories(data_dir());
        ASSERT_TRUE(write_accounts_file(data_dir() / "accounts.json", accounts).has_value());
    }

    // A folder without settings starts on a free port: the default one belongs to the suites named
    // DefaultPort* (the build gives them its lock) and the real program's tests, which take turns on it.
    void start() {
        const std::string_view suite =
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        if (!suite.starts_with("DefaultPort") && !std::filesystem::exists(data_dir() / "settings.json"))
            write_settings(0);
        auto state = setup_app(StartupOptions{
            .data_dir = data_dir(),
            .credentials = credentials_,
            .executor = runtime_.executor(),
            .opener = opener_,
            .routes = program_gateway_routes,
            .background_tasks = false,
            .endpoints = endpoints_,
        });
        ASSERT_TRUE(state.has_value()) << state.error();
        state_ = *state;
        dispatcher_.attach(state_);
    }

    // The account ids in memory, in accounts.json and in the gateway's list.
    std::vector<std::string> ids() const {
        std::scoped_lock lock(state_->accounts_lock);
        std::vector<std::string> out;
        for (const auto& account : state_->accounts) out.push_back(account.id);
        return out;
    }
    std::vector<std::string> file_ids() const {
        std::vector<std::string> out;
        const auto stored = read_accounts_file(data_dir() / "accounts.json");
        for (const auto& account : stored.value()) out.push_back(account.id);
        return out;
    }
    std::vector<std::string> gateway_ids() const {
        std::vector<std::string> out;
        for (const auto& account : *state_->gateway->accounts()) out.push_back(account.id);
        return out;
    }

    // A reply as the page gets it, members in the order they were written.
    CommandResult call_raw(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto promise = std::make_shared<std::promise<CommandResult>>();
        auto future = promise->get_future();
        dispatcher_.handle(name, std::move(args), CommandResponder(name, [promise](CommandResult result) {
                               promise->set_value(std::move(result));
                           }));
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
    // A reply as a plain JSON value, compared member by member whatever their order.
    std::expected<nlohmann::json, std::string> call(const std::string& name,
                                                    nlohmann::json args = nlohmann::json::object()) {
        auto reply = call_raw(name, std::move(args));
        if (!reply) return std::unexpected(std::move(reply.error()));
        return nlohmann::json(*reply);
    }

    TemporaryFolder folder_;
    // Nothing listens at these addresses: tests never reach the internet; a test points them at fakes.
    OnlineEndpoints endpoints_{"http://127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1", ""};
    std::shared_ptr<MemoryCredentialStore> credentials_ = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    Runtime runtime_{2};
    CommandDispatcher dispatcher_;
    std::shared_ptr<AppState> state_;
};

}  // namespace qn::test
