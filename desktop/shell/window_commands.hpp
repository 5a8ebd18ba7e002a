// The shell's own commands: the window operations and the page's event subscriptions.
#pragma once

#include "desktop/shell/command_handler.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace qn {

// The window operations the page may ask for.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual bool is_maximized() const = 0;
    virtual bool is_resizable() const = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void close() = 0;
    // Moves the window with the pointer while the primary button stays down.
    virtual void start_dragging() = 0;
};

// The window's resize event as the page subscribes to it.
inline constexpr std::string_view resize_event = "qn://resize";

// The shell's own commands ("plugin:" keys already admitted by the permission table): the window
// operations and the page's event subscriptions. Keys the shell does not implement answer
// "Command {key} not found".
class WindowCommands {
public:
    explicit WindowCommands(WindowControl& window) : window_(window) {}

    CommandResult run(std::string_view key, const nlohmann::json& args);

    bool has_listeners(std::string_view event) const;
    // A new page starts without subscriptions.
    void forget_listeners() { listeners_.clear(); }

private:
    CommandResult listen(const nlohmann::json& args);
    CommandResult unlisten(const nlohmann::json& args);

    WindowControl& window_;
    std::map<std::string, std::set<std::int64_t>, std::less<>> listeners_;
    std::int64_t next_event_id_ = 1;
};

// The script that hands an event to the page's handlers.
std::string event_emit_script(std::string_view event, const nlohmann::json& payload);

}  // namespace qn
