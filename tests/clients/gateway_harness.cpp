// The real gateway over a temporary data folder, for the real-client suite: opens the ledger in the folder
// given as the first argument, builds the state with four accounts at a loopback fake upstream (OpenAI and
// Anthropic styles, each with a whole and a streamed answer carrying usage) and an in-memory key store,
// and serves the router on a free port of 127.0.0.1. It prints one JSON line {"port":..,"ledger":".."},
// serves until its standard input closes, then prints one JSON line with what the upstream received.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/gateway/gateway_router.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/served_gateway.hpp"

namespace {

using namespace std::chrono_literals;
using qn::test::UpstreamScript;

// The adjacent literals join into one JSON text without line breaks. The usage, 12 + 5 = 17
// tokens, differs from that of the other three answers, so their counts can be told apart.
const char* const openai_whole =
    R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,"model":"gpt-whole",)"
    R"("choices":[{"index":0,"message":{"role":"assistant","content":"Hello from the whole answer."},)"
    R"("finish_reason":"stop","logprobs":null}],"usage":{"prompt_tokens":12,"completion_tokens":5,"total_tokens":17}})";

// Each piece ends with the blank line that closes a server-sent event. Usage stays null until the
// last chunk, which has no choices and reports 14 + 4 = 18 tokens; the `[DONE]` marker travels in
// the same piece.
const char* const openai_stream[] = {
    R"(data: {"id":"chatcmpl-2","object":"chat.completion.chunk","created":1700000000,"model":"gpt-stream","choices":[{"index":0,"delta":{"role":"assistant","content":"Hello "},"finish_reason":null}],"usage":null})"
    "\n\n",
    R"(data: {"id":"chatcmpl-2","object":"chat.completion.chunk","created":1700000000,"model":"gpt-stream","choices":[{"index":0,"delta":{"content":"streamed."},"finish_reason":"stop"}],"usage":null})"
    "\n\n",
    R"(data: {"id":"chatcmpl-2","object":"chat.completion.chunk","created":1700000000,"model":"gpt-stream","choices":[],"usage":{"prompt_tokens":14,"completion_tokens":4,"total_tokens":18}})"
    "\n\ndata: [DONE]\n\n",
};

// This style reports no total, only 20 input and 6 output tokens.
const char* const anthropic_whole =
    R"({"id":"msg_1","type":"message","role":"assistant","model":"claude-whole",)"
    R"("content":[{"type":"text","text":"Hello from Claude."}],"stop_reason":"end_turn","stop_sequence":null,)"
    R"("usage":{"input_tokens":20,"output_tokens":6}})";

// Usage arrives in two places here: `message_start` gives 25 input tokens and a first output count
// of 1, and `message_delta` gives the running output count of 7. The answer therefore stands at 25
// and 7, not 25 and 8. Pieces hold two or three whole events each, so events and pieces do not
// match one to one.
const char* const anthropic_stream[] = {
    "event: message_start\n"
    R"(data: {"type":"message_start","message":{"id":"msg_2","type":"message","role":"assistant","model":"claude-stream","content":[],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":25,"output_tokens":1}}})"
    "\n\nevent: content_block_start\n"
    R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"
    "\n\n",
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hello, "}})"
    "\n\nevent: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"streamed Claude."}})"
    "\n\n",
    "event: content_block_stop\n"
    R"(data: {"type":"content_block_stop","index":0})"
    "\n\nevent: message_delta\n"
    R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":7}})"
    "\n\nevent: message_stop\n"
    R"(data: {"type":"message_stop"})"
    "\n\n",
};

// The id becomes the first path segment, which lets one upstream tell the accounts apart:
// "oa-whole" gets a base ending in "/oa-whole/v1", under which `main` scripts "/chat/completions".
// Both base addresses are set on every account, though only one style is scripted for each. A
// changed id must be changed in the scripted paths too.
qn::Account account(const qn::test::FakeUpstream& upstream, const std::string& id, const std::string& model) {
    qn::Account a;
    a.id = id;
    a.provider_id = "harness";
    a.label = id;
    a.base_url = upstream.url("/" + id + "/v1");
    a.anthropic_base_url = upstream.url("/" + id + "/anthropic");
    a.models = {model};
    return a;
}

// Taking the argument by reference keeps the array type, so the range loop knows its length;
// passed by value it would decay to a pointer and not compile.
std::vector<qn::test::ScriptStep> steps(const auto& pieces) {
    std::vector<qn::test::ScriptStep> out;
    for (const char* piece : pieces) out.push_back({5ms, piece});
    return out;
}

}  // namespace

// Standard output carries just the two JSON lines, so failures are written to standard error. The
// exit code is 2 for a wrong call and 1 when the ledger cannot be opened or the port cannot be
// served.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path ledger_path = std::filesystem::path(argv[1]) / "usage.db";
    auto ledger = qn::ledger_open(ledger_path);
    if (!ledger) {
        std::fprintf(stderr, "ledger: %s\n", ledger.error().c_str());
        return 1;
    }

    // The upstream exists before the accounts because their addresses are taken from it. Locals
    // are destroyed in reverse order, so the server goes first, then the runtime it was given, and
    // the upstream after both.
    qn::test::FakeUpstream upstream;
    upstream.on("/oa-whole/v1/chat/completions", UpstreamScript::reply(200, openai_whole));
    upstream.on("/oa-stream/v1/chat/completions", UpstreamScript::stream(steps(openai_stream)));
    upstream.on("/an-whole/anthropic/v1/messages", UpstreamScript::reply(200, anthropic_whole));
    upstream.on("/an-stream/anthropic/v1/messages", UpstreamScript::stream(steps(anthropic_stream)));

    qn::Runtime runtime;
    const qn::AccountList accounts = {
        account(upstream, "oa-whole", "gpt-whole"), account(upstream, "oa-stream", "gpt-stream"),
        account(upstream, "an-whole", "claude-whole"), account(upstream, "an-stream", "claude-stream")};
    // Every account's key is "key-" followed by its id.
    auto keys = std::make_shared<qn::test::MemoryKeyStore>();
    // The account keys differ from "local-key", so the headers reported at the end show which key
    // was sent upstream: for "oa-whole" it is "key-oa-whole".
    for (const qn::Account& a : accounts) keys->put(a.id, "key-" + a.id);
    // `value()` throws if the state cannot be built, which ends the harness before it announces a
    // port.
    auto state = qn::new_gateway_state(accounts, "local-key", *ledger, keys, runtime.executor()).value();
    // No quota probe: the fake accounts publish no quota.
    qn::test::ServedGateway server(
        runtime, qn::gateway_router(state, [](boost::asio::any_io_executor, std::shared_ptr<qn::GatewayState>,
                                              std::string) {}));
    // Port 0 is the sign that listening failed, as a bound socket has a nonzero port.
    if (server.port() == 0) {
        std::fprintf(stderr, "listen: %s\n", server.listen_error().c_str());
        return 1;
    }
    const std::uint16_t port = server.port();

    // `std::endl` matters here: output to a pipe is buffered, and without the flush a parent
    // process waiting for the port would wait while the harness waits for its input to close.
    std::cout << nlohmann::json{{"port", port}, {"ledger", ledger_path.string()}}.dump() << std::endl;

    std::string ignored;
    // Lines that arrive are discarded; only the end of input counts. The main thread blocks here,
    // so the gateway and the upstream do their work on other threads.
    while (std::getline(std::cin, ignored)) {
    }

    // The list is taken once the input has closed, so a client should finish its requests before
    // closing it, or they may be missing from the report.
    nlohmann::json received = nlohmann::json::array();
    for (const auto& request : upstream.requests()) {
        // Both key headers are reported for every request, whichever style it used. A header that
        // was not sent appears as an empty string, so each entry has the same four fields.
        received.push_back(
            {{"path", request.path},
             {"authorization", std::string(request.headers.find("Authorization").value_or(""))},
             {"x-api-key", std::string(request.headers.find("x-api-key").value_or(""))},
             {"body", request.body}});
    }
    std::cout << nlohmann::json{{"upstream", received}}.dump() << std::endl;
    return 0;
}
