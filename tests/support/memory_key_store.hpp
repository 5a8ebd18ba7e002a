// The gateway's key store held in memory, for tests that give accounts keys without a credential store.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/gateway/key_store.hpp"

namespace qn::test {

// The tests' key store: keys by account id, held in memory. An account without an entry has no key, unless
// the store was made to answer one key for every account. Keys may be put while the gateway reads them.
class MemoryKeyStore final : public KeyStore {
public:
    using Keys = std::map<std::string, std::string, std::less<>>;

    MemoryKeyStore() = default;
    explicit MemoryKeyStore(Keys keys) : keys_(std::move(keys)) {}

    // A store whose every account reads `key`, for tests where the key's value does not matter.
    [[nodiscard]] static std::shared_ptr<MemoryKeyStore> one_key_for_all(std::string key) {
        auto store = std::make_shared<MemoryKeyStore>();
        store->key_for_all_ = std::move(key);
        return store;
    }

    void put(std::string account_id, std::string key) {
        std::lock_guard lock(mutex_);
        keys_[std::move(account_id)] = std::move(key);
    }

    std::optional<std::string> read_secret(std::string_view account_id) const override {
        std::lock_guard lock(mutex_);
        const auto found = keys_.find(account_id);
        if (found != keys_.end()) return found->second;
        return key_for_all_;
    }

private:
    mutable std::mutex mutex_;
    Keys keys_;
    std::optional<std::string> key_for_all_;
};

}  // namespace qn::test
