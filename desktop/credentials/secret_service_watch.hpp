// Hearing the Secret Service's changes on the session bus, so that cached secrets are dropped as they change.
#pragma once

#include <functional>
#include <memory>

#include "desktop/credentials/change_watch.hpp"

namespace qn {

// Hears the Secret Service of the session bus: every signal it sends (an item created, changed or deleted
// in a collection, a collection locked, unlocked, created or removed, a property changed) and a change of
// the bus name's owner (the service started, ended or was replaced) counts as a change. The signals are
// received on a thread of the watch's own with its own main context, so no main loop of the program is
// needed. Subscribing happens before start returns, on the connection libsecret shares, so every change
// made after a later libsecret call is heard. Nothing when the session bus cannot be reached.
std::unique_ptr<ChangeWatch> start_secret_service_watch(std::function<void()> on_change);

}  // namespace qn
