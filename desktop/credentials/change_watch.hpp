// Hearing a credential store's changes: the watch interface, and the function that starts one.
#pragma once

#include <functional>
#include <memory>

namespace qn {

// Hears a credential store announce its changes (entries created, changed or deleted, a keyring locked) and
// calls back for each. Stops listening when dropped.
class ChangeWatch {
public:
    virtual ~ChangeWatch() = default;
    // False once changes can no longer be heard (the connection to the store went away).
    [[nodiscard]] virtual bool listening() const = 0;
};

// Starts a watch that calls `on_change` (on a thread of its own) for every change; nothing when the store's
// changes cannot be heard.
using StartChangeWatch = std::function<std::unique_ptr<ChangeWatch>(std::function<void()> on_change)>;

}  // namespace qn
