// Tests of the credential store that remembers what it read: one read per entry, its own writes, changes
// announced or overtaking an answer, and nothing kept while it cannot hear the store.
#include "desktop/credentials/remembering_store.hpp"

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "support/desktop/memory_credential_store.hpp"

namespace qn {
namespace {

using test::MemoryCredentialStore;

constexpr std::string_view service = "svc";

// A watch the test drives: it announces changes when told and can stop hearing the store.
struct ManualWatch {
    std::function<void()> announce;
    std::atomic<bool> listening = true;
    int started = 0;
};

class HeldWatch final : public ChangeWatch {
public:
    explicit HeldWatch(ManualWatch& watch) : watch_(watch) {}
    [[nodiscard]] bool listening() const override { return watch_.listening; }

private:
    ManualWatch& watch_;
};

// The store below, with a hook that runs in the middle of a read (after the store was asked).
class SlowStore final : public CredentialStore {
public:
    explicit SlowStore(std::shared_ptr<MemoryCredentialStore> inner) : inner_(std::move(inner)) {}
    std::expected<void, CredentialError> write(std::string_view s, std::string_view u,
                                               std::string_view v) override {
        auto result = inner_->write(s, u, v);
        if (during) during();
        return result;
    }
    std::expected<std::string, CredentialError> read(std::string_view s, std::string_view u) override {
        auto result = inner_->read(s, u);
        if (during) during();
        return result;
    }
    std::expected<void, CredentialError> erase(std::string_view s, std::string_view u) override {
        return inner_->erase(s, u);
    }
    std::function<void()> during;

private:
    std::shared_ptr<MemoryCredentialStore> inner_;
};

class RememberingStoreTest : public ::testing::Test {
protected:
    std::size_t reads() const {
        std::size_t count = 0;
        for (const auto& call : inner->calls()) count += call.operation == "read";
        return count;
    }

    std::shared_ptr<MemoryCredentialStore> inner = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<SlowStore> slow = std::make_shared<SlowStore>(inner);
    ManualWatch watch;
    RememberingStore store{slow, [this](std::function<void()> on_change) -> std::unique_ptr<ChangeWatch> {
                               ++watch.started;
                               watch.announce = std::move(on_change);
                               return std::make_unique<HeldWatch>(watch);
                           }};
};

TEST_F(RememberingStoreTest, ReadsTheStoreOnceAndFollowsItsOwnWritesAndDeletes) {
    inner->put("svc", "acc", "sk-1");
    EXPECT_EQ(store.read(service, "acc"), "sk-1");
    EXPECT_EQ(store.read(service, "acc"), "sk-1");
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(watch.started, 1);

    ASSERT_TRUE(store.write(service, "acc", "sk-2").has_value());
    EXPECT_EQ(store.read(service, "acc"), "sk-2");
    EXPECT_EQ(reads(), 1u);
    // Each user has its own entry.
    EXPECT_FALSE(store.read(service, "other").has_value());
    EXPECT_EQ(store.read("other-service", "acc").error().kind, CredentialError::Kind::not_found);

    ASSERT_TRUE(store.erase(service, "acc").has_value());
    EXPECT_EQ(store.read(service, "acc").error().kind, CredentialError::Kind::not_found);
    // A missing entry is not remembered as missing: once it appears, it is read.
    inner->put("svc", "acc", "sk-3");
    EXPECT_EQ(store.read(service, "acc"), "sk-3");
}

TEST_F(RememberingStoreTest, AnAnnouncedChangeDropsEverythingKept) {
    inner->put("svc", "a", "sk-a");
    inner->put("svc", "b", "sk-b");
    ASSERT_TRUE(store.read(service, "a").has_value());
    ASSERT_TRUE(store.read(service, "b").has_value());
    EXPECT_EQ(store.kept_count(), 2u);

    inner->put("svc", "a", "sk-a-edited");  // another tool edits the entry...
    watch.announce();                       // ...and the store says so
    EXPECT_EQ(store.kept_count(), 0u);
    EXPECT_EQ(store.read(service, "a"), "sk-a-edited");

    // A locked keyring: the store announces it and then refuses.
    watch.announce();
    inner->fail_with(CredentialError{CredentialError::Kind::unavailable, "locked"});
    EXPECT_EQ(store.read(service, "a").error().kind, CredentialError::Kind::unavailable);
}

TEST_F(RememberingStoreTest, AnAnswerOvertakenByAChangeIsNotKept) {
    inner->put("svc", "acc", "sk-old");
    // The store answers with the old secret, but a change is announced before the answer is kept.
    slow->during = [&] {
        inner->put("svc", "acc", "sk-new");
        watch.announce();
    };
    EXPECT_EQ(store.read(service, "acc"), "sk-old");
    slow->during = nullptr;
    EXPECT_EQ(store.read(service, "acc"), "sk-new");

    // The same for a write of ours that another tool overtakes.
    slow->during = [&] {
        inner->put("svc", "acc", "sk-theirs");
        watch.announce();
    };
    ASSERT_TRUE(store.write(service, "acc", "sk-ours").has_value());
    slow->during = nullptr;
    EXPECT_EQ(store.read(service, "acc"), "sk-theirs");
}

TEST_F(RememberingStoreTest, AFailedWriteForgetsTheEntry) {
    ASSERT_TRUE(store.write(service, "acc", "sk-1").has_value());
    inner->fail_with(CredentialError{CredentialError::Kind::failure, "refused"});
    EXPECT_FALSE(store.write(service, "acc", "sk-2").has_value());
    EXPECT_EQ(store.kept_count(), 0u);
    EXPECT_FALSE(store.read(service, "acc").has_value());
}

TEST_F(RememberingStoreTest, KeepsNothingWhileTheStoreCannotBeHeard) {
    inner->put("svc", "acc", "sk-1");
    ASSERT_TRUE(store.read(service, "acc").has_value());
    watch.listening = false;  // the connection to the store went away: no change can be heard
    inner->put("svc", "acc", "sk-2");
    EXPECT_EQ(store.read(service, "acc"), "sk-2");
    EXPECT_EQ(store.read(service, "acc"), "sk-2");
    EXPECT_EQ(store.kept_count(), 0u);
    EXPECT_EQ(reads(), 3u);

    // Without any watch, every read asks the store.
    auto plain = std::make_shared<MemoryCredentialStore>();
    plain->put("svc", "acc", "sk");
    RememberingStore unwatched(plain, [](std::function<void()>) { return std::unique_ptr<ChangeWatch>(); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(unwatched.read(service, "acc"), "sk");
    EXPECT_EQ(plain->calls().size(), 3u);
}

}  // namespace
}  // namespace qn
