// The client of the product's web service: one JSON request per call, the session token attached.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/credentials/secrets.hpp"

namespace qn {

// Limit for one web-service request, body included.
inline constexpr std::chrono::seconds service_call_timeout{20};

// Short codes of a failed web-service request; the pages turn them into sentences.
inline constexpr std::string_view service_unavailable = "unavailable";
inline constexpr std::string_view service_network = "network";
inline constexpr std::string_view service_invalid = "invalid";

// The client of the product's web service. Each call sends one JSON request to `base` + route, with the
// stored session token as a bearer token when there is one, and turns the answer into a JSON value (null
// for an empty or non-JSON body) or a short code: "unavailable" while `base` is empty (nothing is sent and
// the credential store is not touched), "network" when no answer came or an error answer names no code,
// "invalid" for 422, else the service's code at /detail/code. A 401 answer deletes the session token.
// Redirects are not followed. Thread-safe.
class ServiceClient {
public:
    ServiceClient(std::string base, Secrets secrets);

    [[nodiscard]] bool available() const { return !base_.empty(); }
    // The base address without trailing "/", to which routes are appended.
    [[nodiscard]] const std::string& base() const { return base_; }
    [[nodiscard]] const Secrets& secrets() const { return secrets_; }

    boost::asio::awaitable<std::expected<nlohmann::json, std::string>> api_call(
        std::string method, std::string route, std::optional<nlohmann::json> body = std::nullopt) const;

private:
    std::string base_;
    Secrets secrets_;
};

}  // namespace qn
