// The gateway's way to the account keys: the core's KeyStore over the program's secrets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gateway/key_store.hpp"
#include "desktop/credentials/secrets.hpp"

namespace qn {

// The gateway's read access to account keys, over the program's secrets; every failure reads as nothing.
class SecretsKeyStore final : public KeyStore {
public:
    explicit SecretsKeyStore(std::shared_ptr<const Secrets> secrets) : secrets_(std::move(secrets)) {}

    [[nodiscard]] std::optional<std::string> read_secret(std::string_view account_id) const override {
        return secrets_->read_secret(account_id);
    }

private:
    std::shared_ptr<const Secrets> secrets_;
};

}  // namespace qn
