// Secrets cached in memory that never outlive a change of the store they came from.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/credentials/wiped_text.hpp"

namespace qn {

// Secrets held in memory by name, wiped when dropped. Thread-safe.
//
// What is kept must stay true to the store it came from. Every change that could make it stale moves the
// generation on, and a value is kept only with the ticket taken before the store was asked: an answer
// that was read or written before a change it may not reflect is never kept after that change.
class KeptSecrets {
public:
    using Ticket = std::uint64_t;

    [[nodiscard]] std::optional<std::string> find(std::string_view name) const;

    // To be taken before the store is asked.
    [[nodiscard]] Ticket ticket() const;
    // Keeps the value unless something changed since the ticket was taken.
    void keep(Ticket ticket, std::string_view name, std::string_view secret);

    // Drops one value, and moves the generation on so that no answer taken before is kept.
    void forget(std::string_view name);
    // Drops every value (the store announced a change).
    void forget_all();

    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    Ticket generation_ = 0;
    std::map<std::string, WipedText, std::less<>> values_;
};

}  // namespace qn
