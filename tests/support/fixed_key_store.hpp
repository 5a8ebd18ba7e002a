#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/gateway/key_store.hpp"

namespace qn::test {

// A key store that gives every account the same key.
class FixedKeyStore final : public KeyStore {
public:
    explicit FixedKeyStore(std::string key) : key_(std::move(key)) {}
    std::optional<std::string> read_secret(std::string_view) const override { return key_; }

private:
    std::string key_;
};

}  // namespace qn::test
