// Signing in to the product's web service (mailed code or GitHub), the session's status, and signing out.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/online/callback_listener.hpp"
#include "desktop/online/service_client.hpp"
#include "desktop/shell/url_opener.hpp"

namespace qn {

// The commands of the web service: signing in and out, and catalog submissions. `service` (and `opener`)
// must outlive the task.
using ServiceReply = boost::asio::awaitable<std::expected<nlohmann::json, std::string>>;

// {"available", "github", "user"}: whether a service is configured, whether it offers GitHub sign-in and
// who is signed in (null when nobody or when the service would not say). Never fails.
ServiceReply account_status(const ServiceClient& service);

// Asks the service to mail a sign-in code; replies the service's answer.
ServiceReply account_send_code(const ServiceClient& service, std::string email, std::string lang);

// Signs in with a mailed code: stores the session token of the answer and replies its user (or null).
// "network" when the answer holds no token text.
ServiceReply account_verify(const ServiceClient& service, std::string email, std::string code);

// Signs in through GitHub in the browser, with a loopback callback bringing back the session token; replies
// the signed-in user. "github_failed" when the callback brings no token.
ServiceReply account_github(const ServiceClient& service, UrlOpener& opener,
                            std::chrono::steady_clock::duration wait_limit = callback_wait_limit);

// Tells the service, then deletes the session token whatever it answered. Replies null; never fails.
ServiceReply account_logout(const ServiceClient& service);

// Sends one catalog submission (the page's entry, unchanged) and replies the service's answer.
ServiceReply submit_entry(const ServiceClient& service, nlohmann::json entry);

// The signed-in user's submissions, as the service lists them.
ServiceReply my_submissions(const ServiceClient& service);

}  // namespace qn
