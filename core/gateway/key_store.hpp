// How the gateway reads the accounts' API keys, which the desktop side keeps in the credential store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qn {

// Read access to the accounts' API keys, supplied by the desktop application over the platform's
// credential store. Every failure (no entry, an unusable name, a store error) reads as nothing.
// Implementations are thread-safe and may be called synchronously from asynchronous handlers.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    [[nodiscard]] virtual std::optional<std::string> read_secret(std::string_view account_id) const = 0;
};

}  // namespace qn
