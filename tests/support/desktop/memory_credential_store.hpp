// An in-memory credential store for tests: it records each call and can be made to fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/credentials/credential_store.hpp"

namespace qn::test {

// An in-memory credential store that also records every call, so tests can check what was asked of the
// store and in which order. `fail_with` makes every following call fail with that error.
class MemoryCredentialStore final : public CredentialStore {
public:
    struct Call {
        std::string operation;  // "write", "read" or "erase"
        std::string service;
        std::string user;
        friend bool operator==(const Call&, const Call&) = default;
    };

    std::expected<void, CredentialError> write(std::string_view service, std::string_view user,
                                               std::string_view secret) override {
        {
            std::unique_lock gate(gate_mutex_);
            ++writes_arrived_;
            gate_changed_.notify_all();
            gate_changed_.wait(gate, [this] { return !writes_held_; });
        }
        std::lock_guard lock(mutex_);
        calls_.push_back({"write", std::string(service), std::string(user)});
        if (failure_) return std::unexpected(*failure_);
        entries_[{std::string(service), std::string(user)}] = std::string(secret);
        return {};
    }

    std::expected<std::string, CredentialError> read(std::string_view service,
                                                     std::string_view user) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({"read", std::string(service), std::string(user)});
        if (failure_) return std::unexpected(*failure_);
        auto entry = entries_.find({std::string(service), std::string(user)});
        if (entry == entries_.end())
            return std::unexpected(CredentialError{CredentialError::Kind::not_found, "none"});
        return entry->second;
    }

    std::expected<void, CredentialError> erase(std::string_view service, std::string_view user) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({"erase", std::string(service), std::string(user)});
        if (failure_) return std::unexpected(*failure_);
        if (entries_.erase({std::string(service), std::string(user)}) == 0) {
            return std::unexpected(CredentialError{CredentialError::Kind::not_found, "none"});
        }
        return {};
    }

    // Puts an entry in place directly, as another program could (any bytes).
    void put(std::string service, std::string user, std::string secret) {
        std::lock_guard lock(mutex_);
        entries_[{std::move(service), std::move(user)}] = std::move(secret);
    }
    std::optional<std::string> get(const std::string& service, const std::string& user) const {
        std::lock_guard lock(mutex_);
        auto entry = entries_.find({service, user});
        if (entry == entries_.end()) return std::nullopt;
        return entry->second;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void fail_with(std::optional<CredentialError> failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }

    // While held, writes wait until `release_writes`, as a Secret Service write waits for the user to answer
    // an unlock prompt.
    void hold_writes() {
        std::lock_guard gate(gate_mutex_);
        writes_held_ = true;
    }
    void release_writes() {
        std::lock_guard gate(gate_mutex_);
        writes_held_ = false;
        gate_changed_.notify_all();
    }
    // Whether `count` writes have arrived within the time (held or not).
    bool wait_for_write(std::chrono::milliseconds time, std::size_t count = 1) {
        std::unique_lock gate(gate_mutex_);
        return gate_changed_.wait_for(gate, time, [this, count] { return writes_arrived_ >= count; });
    }

private:
    std::mutex gate_mutex_;
    std::condition_variable gate_changed_;
    bool writes_held_ = false;
    std::size_t writes_arrived_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::vector<Call> calls_;
    std::optional<CredentialError> failure_;
};

}  // namespace qn::test
