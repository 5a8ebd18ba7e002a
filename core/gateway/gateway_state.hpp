// What the gateway's handlers, tasks and probes share: accounts, directory, local key, ledger, quota results.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/gateway/auto_candidates.hpp"
#include "core/gateway/directory_index.hpp"
#include "core/gateway/key_store.hpp"
#include "core/http/http_client.hpp"
#include "core/ledger/ledger.hpp"
#include "core/quota/quota_check.hpp"
#include "core/records/account.hpp"
#include "core/records/model_directory.hpp"
#include "core/runtime/async_mutex.hpp"

namespace qn {

// Everything the gateway's handlers, its tasks and the quota probe share. Held by shared_ptr and never
// copied. The guarded values are kept as immutable snapshots: a reader copies the snapshot's handle
// under the read lock and works on it after releasing the lock, so no lock is ever held across a wait,
// and a request over a large directory copies nothing. The admission mutex is a coroutine mutex: a
// request suspends while it waits for its turn, but the turn itself spans no suspension and no network
// traffic (the admission's ledger transaction runs straight through on the thread that holds it).
class GatewayState {
public:
    GatewayState(AccountList accounts, std::string local_key, std::shared_ptr<Ledger> ledger,
                 std::shared_ptr<const KeyStore> keys, HttpClient http);

    GatewayState(const GatewayState&) = delete;
    GatewayState& operator=(const GatewayState&) = delete;

    [[nodiscard]] Ledger& ledger() const { return *ledger_; }
    [[nodiscard]] const std::shared_ptr<Ledger>& ledger_handle() const { return ledger_; }
    [[nodiscard]] const KeyStore& keys() const { return *keys_; }
    [[nodiscard]] const HttpClient& http() const { return http_; }
    [[nodiscard]] AsyncMutex& admission() { return admission_; }
    // The "auto" candidates of the current snapshots (derived from them; changes nothing they mean).
    [[nodiscard]] AutoCandidates& auto_candidates() const { return auto_candidates_; }

    // Snapshots, taken under the read lock.
    [[nodiscard]] std::shared_ptr<const AccountList> accounts() const;
    // The account of that id in the current list, sharing the list's snapshot; null when there is none.
    [[nodiscard]] std::shared_ptr<const Account> account(std::string_view id) const;
    // Whether the current list holds this very account: its id with the same creation time, not an account
    // added later under the id of a removed one.
    [[nodiscard]] bool lists(const Account& account) const;
    [[nodiscard]] std::shared_ptr<const ModelDirectory> directory() const;
    // The directory snapshot with its name index.
    [[nodiscard]] std::shared_ptr<const DirectoryIndex> directory_index() const;
    [[nodiscard]] std::string local_key() const;
    [[nodiscard]] std::optional<QuotaCheck> quota_check(std::string_view account_id) const;

    // Replaces the accounts and drops the cached quota results of accounts no longer in the list (an
    // account that stays, enabled or not, keeps its entry). The two locks are never held together.
    void set_accounts(AccountList accounts);
    void set_model_directory(ModelDirectory directory);
    void set_local_key(std::string key);

    // Stores a probe result; dropped when the account is no longer in the list, so a probe that ends
    // after its account was removed leaves nothing behind.
    void store_quota_check(const std::string& account_id, QuotaCheck check);

    // The set of accounts whose quota probe runs. try_begin_probe answers false when one already runs.
    [[nodiscard]] bool try_begin_probe(const std::string& account_id);
    void end_probe(const std::string& account_id);

private:
    std::shared_ptr<Ledger> ledger_;
    std::shared_ptr<const KeyStore> keys_;
    HttpClient http_;

    mutable std::shared_mutex accounts_lock_;
    std::shared_ptr<const AccountList> accounts_;
    mutable std::shared_mutex directory_lock_;
    std::shared_ptr<const DirectoryIndex> directory_;
    mutable AutoCandidates auto_candidates_;
    mutable std::shared_mutex key_lock_;
    std::string local_key_;

    AsyncMutex admission_;

    mutable std::shared_mutex quota_lock_;
    std::unordered_map<std::string, QuotaCheck> quota_cache_;
    std::mutex probing_lock_;
    std::unordered_set<std::string> probing_;
};

// Builds the shared state with the gateway's HTTP client (the product's user agent, 10 s connect
// time-out), whose curl work runs on `http_executor` (the gateway's own, so that forwarding stays on its
// thread) or, with none, on a thread of the client's own. An error: the client could not be built
// ("http client: ..."), and nothing can be served.
[[nodiscard]] std::expected<std::shared_ptr<GatewayState>, std::string> new_gateway_state(
    AccountList accounts, std::string local_key, std::shared_ptr<Ledger> ledger,
    std::shared_ptr<const KeyStore> keys, std::optional<asio::any_io_executor> http_executor = std::nullopt);

// Releases an account's place in the probing set on every path out of a probe.
class ProbeSlot {
public:
    static std::optional<ProbeSlot> acquire(std::shared_ptr<GatewayState> state, std::string account_id);
    ProbeSlot(ProbeSlot&& other) noexcept = default;
    ProbeSlot& operator=(ProbeSlot&&) = delete;
    ProbeSlot(const ProbeSlot&) = delete;
    ProbeSlot& operator=(const ProbeSlot&) = delete;
    ~ProbeSlot();

private:
    ProbeSlot(std::shared_ptr<GatewayState> state, std::string account_id)
        : state_(std::move(state)), account_id_(std::move(account_id)) {}
    std::shared_ptr<GatewayState> state_;
    std::string account_id_;
};

}  // namespace qn
