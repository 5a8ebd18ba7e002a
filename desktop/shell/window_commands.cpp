// Each command key mapped to its window operation; subscriptions are kept by event name.
#include "desktop/shell/window_commands.hpp"

#include "desktop/shell/permissions.hpp"

namespace qn {
namespace {

// A missing argument and one of another type give the same error. `find` yields `end()` on JSON
// that is not an object, so null or array arguments are refused here too.
std::expected<std::string, std::string> string_arg(const nlohmann::json& args, const char* name,
                                                   std::string_view key) {
    const auto found = args.find(name);
    if (found == args.end() || !found->is_string()) {
        return std::unexpected("invalid args `" + std::string(name) + "` for command " + std::string(key) +
                               ": expected a string");
    }
    return found->get<std::string>();
}

// Only JSON integers pass: 3 is accepted, while 3.0 and "3" are refused.
std::expected<std::int64_t, std::string> integer_arg(const nlohmann::json& args, const char* name,
                                                     std::string_view key) {
    const auto found = args.find(name);
    if (found == args.end() || !found->is_number_integer()) {
        return std::unexpected("invalid args `" + std::string(name) + "` for command " + std::string(key) +
                               ": expected an integer");
    }
    return found->get<std::int64_t>();
}

}  // namespace

// Keys are compared whole and in exact letter case. An operation with nothing to report answers
// nullptr, which keeps its success apart from the error for an unknown key.
CommandResult WindowCommands::run(std::string_view key, const nlohmann::json& args) {
    if (key == "plugin:window|is_maximized") return window_.is_maximized();
    if (key == "plugin:window|minimize") {
        window_.minimize();
        return nullptr;
    }
    if (key == "plugin:window|toggle_maximize") {
        window_.toggle_maximize();
        return nullptr;
    }
    // Unlike `toggle_maximize` above, this one leaves a window of fixed size as it is and still
    // reports success.
    if (key == "plugin:window|internal_toggle_maximize") {
        if (window_.is_resizable()) window_.toggle_maximize();
        return nullptr;
    }
    if (key == "plugin:window|close") {
        window_.close();
        return nullptr;
    }
    if (key == "plugin:window|start_dragging") {
        window_.start_dragging();
        return nullptr;
    }
    if (key == "plugin:event|listen") return listen(args);
    if (key == "plugin:event|unlisten") return unlisten(args);
    return std::unexpected(command_not_found(key));
}

CommandResult WindowCommands::listen(const nlohmann::json& args) {
    constexpr std::string_view key = "plugin:event|listen";
    const auto event = string_arg(args, "event", key);
    if (!event) return std::unexpected(event.error());
    // The handler number is checked but not kept: events are sent to the page by name, with no
    // handler number in the script.
    if (const auto handler = integer_arg(args, "handler", key); !handler)
        return std::unexpected(handler.error());
    // One counter serves all events, so an id is not repeated between them. `forget_listeners`
    // leaves the counter alone, so an id held by an earlier page cannot match a subscription of
    // the new one.
    const auto id = next_event_id_++;
    listeners_[*event].insert(id);
    return id;
}

// Removing an unknown event or id succeeds and changes nothing, so a repeated unlisten does no
// harm.
CommandResult WindowCommands::unlisten(const nlohmann::json& args) {
    constexpr std::string_view key = "plugin:event|unlisten";
    const auto event = string_arg(args, "event", key);
    if (!event) return std::unexpected(event.error());
    const auto id = integer_arg(args, "eventId", key);
    if (!id) return std::unexpected(id.error());
    if (const auto found = listeners_.find(*event); found != listeners_.end()) {
        found->second.erase(*id);
        // `has_listeners` looks only for the event's key, so an empty set must not stay behind. If
        // id 1 is the sole subscription to an event, removing it drops the key and `has_listeners`
        // turns false.
        if (found->second.empty()) listeners_.erase(found);
    }
    return nullptr;
}

bool WindowCommands::has_listeners(std::string_view event) const {
    return listeners_.contains(event);
}

std::string event_emit_script(std::string_view event, const nlohmann::json& payload) {
    const auto name = nlohmann::json(std::string(event)).dump();
    return "window.__QN_IPC__ && window.__QN_IPC__.emit(" + name + ", " + payload.dump() + ")";
}

}  // namespace qn
