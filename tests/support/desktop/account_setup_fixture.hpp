// The account tests' fixture: the program started with a catalog provider whose API is a loopback fake.
#pragma once

#include <string>
#include <vector>

#include "core/records/accounts_store.hpp"
#include "support/desktop/app_fixture.hpp"
#include "support/fake_upstream.hpp"

namespace qn::test {

// The program started with a catalog provider "fake" whose API is the fake upstream's /v1, so that adding,
// testing and refreshing accounts reach only the loopback fake.
class AccountSetupFixture : public AppFixture {
protected:
    void SetUp() override {
        write_settings(0);
        start();
        const auto* model = find_provider(state_->catalog, "deepseek");
        ASSERT_NE(model, nullptr);
        Provider fake = *model;
        fake.id = "fake";
        fake.name = "Fake";
        fake.api->base_url = upstream_.url("/v1");
        fake.onboarding.quota_api.reset();
        std::scoped_lock lock(state_->catalog_lock);
        state_->catalog.providers.push_back(fake);
    }

    // A provider like "fake" under another id.
    void add_provider(const std::string& id) {
        std::scoped_lock lock(state_->catalog_lock);
        Provider copy = *find_provider(state_->catalog, "fake");
        copy.id = id;
        state_->catalog.providers.push_back(std::move(copy));
    }

    std::vector<std::string> models_of(const std::string& id) const {
        std::scoped_lock lock(state_->accounts_lock);
        for (const auto& account : state_->accounts) {
            if (account.id == id) return account.models;
        }
        return {};
    }
    std::optional<std::string> key_of(const std::string& id) const {
        return credentials_->get("quenlor-zodidi", id);
    }
    std::size_t key_writes() const {
        std::size_t writes = 0;
        for (const auto& c : credentials_->calls()) writes += c.operation == "write" ? 1 : 0;
        return writes;
    }
    // The next save cannot replace accounts.json: its temporary file's place is taken by a folder.
    void block_saves() { std::filesystem::create_directory(data_dir() / "accounts.json.tmp"); }
    void unblock_saves() { std::filesystem::remove(data_dir() / "accounts.json.tmp"); }

    void serve_models(const std::string& body, unsigned status = 200) {
        upstream_.on("/v1/models", test::UpstreamScript::reply(status, body));
    }

    test::FakeUpstream upstream_;
};

}  // namespace qn::test
