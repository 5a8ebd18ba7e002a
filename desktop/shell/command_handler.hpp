// How commands reach the application and answer the page: the handler interface and its one-shot responder.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>

namespace qn {

// A command's JSON result. Object members keep the order they were written in, so a reply reaches the page
// with its keys in the order of its record's writer.
using ReplyJson = nlohmann::ordered_json;

// A command's outcome: its JSON result, or the error text the page shows.
using CommandResult = std::expected<ReplyJson, std::string>;

// The one-shot reply channel of one command call. It may be answered from any thread, at once or later;
// the shell delivers the reply to the page on the GTK main thread. A responder dropped without an answer
// answers with an error text, so the page's call never hangs.
class CommandResponder {
public:
    using Sink = std::move_only_function<void(CommandResult)>;

    CommandResponder(std::string command, Sink sink);
    CommandResponder(CommandResponder&&) noexcept = default;
    CommandResponder& operator=(CommandResponder&& other) noexcept;
    CommandResponder(const CommandResponder&) = delete;
    CommandResponder& operator=(const CommandResponder&) = delete;
    ~CommandResponder();

    // Sends the reply; later calls do nothing.
    void reply(CommandResult result);
    void ok(ReplyJson value) { reply(std::move(value)); }
    void fail(std::string text) { reply(std::unexpected(std::move(text))); }

    const std::string& command() const { return command_; }

private:
    std::string command_;
    Sink sink_;
};

// The application's commands as the shell sees them. `handle` is called on the GTK main thread with the
// command name and its argument object (lower camel-case keys, as the page sends them); the handler
// answers through the responder, from whichever thread finishes the work. Window operations never reach
// it: the shell runs those itself after checking the page permissions.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual void handle(std::string name, nlohmann::json args, CommandResponder responder) = 0;
};

// Knows no command: every call fails with "Command {name} not found".
class NoCommands final : public CommandHandler {
public:
    void handle(std::string name, nlohmann::json args, CommandResponder responder) override;
};

}  // namespace qn
