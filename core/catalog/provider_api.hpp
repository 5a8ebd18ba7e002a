// A provider's API addresses and free models, its published free quotas and what signing up requires.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qn {

// How a provider's API is reached and which of its models are free.
struct Api {
    std::vector<std::string> protocol;  // API styles offered; not interpreted
    std::string base_url;               // OpenAI-style base address
    std::optional<std::string> anthropic_base_url;
    std::vector<std::string> free_models;
    std::optional<std::string> free_model_rule;  // a sentence; only searched for ":free"

    friend bool operator==(const Api&, const Api&) = default;
};

// One free quota a provider publishes.
struct Quota {
    std::string unit;  // "requests", "tokens", "input_tokens", "output_tokens" give local limits
    std::optional<double> amount;
    std::string period;                // "day", "week", "month", "hour", "minute", "second" or "one-time"
    std::optional<std::string> reset;  // "rolling", a time of day and zone such as "00:00 UTC", or free text
    std::string scope;
    std::optional<std::string> models;
    std::optional<std::string> condition;
    std::optional<std::int64_t> expires_days;
    std::optional<std::string> note;
    std::string evidence;

    friend bool operator==(const Quota&, const Quota&) = default;
};

// What signing up at a provider requires.
struct Signup {
    std::string url;
    std::vector<std::string> requirements;  // JSON key "requires"
    std::vector<std::string> regions_blocked;
    std::optional<std::string> notes;

    friend bool operator==(const Signup&, const Signup&) = default;
};

}  // namespace qn
