// A responder answers once; one dropped unanswered replies an error. NoCommands refuses every call.
#include "desktop/shell/command_handler.hpp"

#include "desktop/shell/permissions.hpp"

#include <utility>

namespace qn {

CommandResponder::CommandResponder(std::string command, Sink sink)
    : command_(std::move(command)), sink_(std::move(sink)) {}

CommandResponder& CommandResponder::operator=(CommandResponder&& other) noexcept {
    if (this != &other) {
        // The call held so far must be answered before its sink is overwritten, or its page would
        // wait forever. The self-assignment check keeps a pending call from being failed here.
        if (sink_) fail("Command " + command_ + " was not answered");
        command_ = std::move(other.command_);
        sink_ = std::move(other.sink_);
    }
    return *this;
}

CommandResponder::~CommandResponder() {
    if (sink_) fail("Command " + command_ + " was not answered");
}

void CommandResponder::reply(CommandResult result) {
    if (!sink_) return;
    // sink_ is emptied before the call, so a second reply, even one made from inside the sink, and
    // the destructor both find nothing to answer.
    auto sink = std::exchange(sink_, nullptr);
    sink(std::move(result));
}

void NoCommands::handle(std::string name, nlohmann::json, CommandResponder responder) {
    responder.fail(command_not_found(name));
}

}  // namespace qn
