// A bounded fault soak of the gateway on loopback. Many clients at once ask for whole and streamed chat
// completions and messages (OpenAI and Anthropic style) while the fake upstream answers with 402, 429 (with
// and without Retry-After, and with an exhausted-quota body), 5xx, streams that break off with a close or a
// reset, stalls, slow heads, silence and large streams; some clients read slowly, some leave early.
// Afterwards it checks what must hold whatever happened:
//   - no usage row is left in flight, and no row was finished twice (a trigger counts re-finishes);
//   - accounts whose every answer fails over keep no row but the 499 rows of clients that left while the
//     exchange was under way; an answering account has exactly one row per exchange that reached it (an
//     exchange cancelled before curl wrote it may leave one 499 row more);
//   - every client that waited for its answer got a 200 (the last accounts always answer), or a 502 when the
//     whole answer relayed to it broke off;
//   - the answering accounts' rows carry the counts their answers reported (a stream left early: no more);
//   - after a final round, each failing account is blocked for as long and with the reason its answer
//     calls for, and the answering accounts are not blocked;
//   - the admission lock is free, and memory is back near its level before the soak: the heap in use, and
//     resident memory (within 30 MB: the allocator may keep no high-water mark);
//   - no connection to the gateway stays open once its client left, and once the gateway has stopped and
//     the ledger is closed, every descriptor they opened is closed.
// Usage: fault_soak_bench [seconds=60] [clients=32]. Exits 1 when a check fails.

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "core/gateway/gateway_router.hpp"
#include "core/ledger/ledger.hpp"
#include "core/runtime/memory_return.hpp"
#include "core/runtime/runtime.hpp"
#include "core/sqlite/sqlite_connection.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/peak_memory.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/test_http_client.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qn::HeaderMap;
using qn::test::FakeUpstream;
using qn::test::ScriptStep;
using qn::test::TestHttpClient;
using qn::test::UpstreamScript;

const std::string whole_body =
    R"({"id":"c","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],"usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":15}})";

const std::string whole_message =
    R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"Hello!"}],"usage":{"input_tokens":12,"output_tokens":3}})";

enum class Protocol { openai, anthropic };

std::vector<ScriptStep> stream_steps(Protocol protocol, std::chrono::milliseconds gap) {
    if (protocol == Protocol::anthropic) {
        return {
            {0ms,
             "event: message_start\ndata: "
             "{\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":12,\"output_tokens\":1}}}"
             "\n\n"},
            {gap,
             "event: content_block_delta\ndata: "
             "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hello!\"}}"
             "\n\n"},
            {0ms,
             "event: message_delta\ndata: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":2}}\n\n"},
            {0ms, "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"}};
    }
    return {{0ms, "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n"},
            {gap, "data: {\"choices\":[{\"delta\":{\"content\":\"lo!\"}}]}\n\n"},
            {0ms, "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":2}}\n\n"},
            {0ms, "data: [DONE]\n\n"}};
}

// A good answer for the model's kind of request: whole for "w", streamed for "s".
UpstreamScript good_answer(Protocol protocol, bool stream, std::chrono::milliseconds gap = 1ms) {
    if (stream) return UpstreamScript::stream(stream_steps(protocol, gap));
    return UpstreamScript::reply(200, protocol == Protocol::anthropic ? whole_message : whole_body);
}

UpstreamScript with_header(UpstreamScript script, std::string name, std::string value) {
    script.headers.add(std::move(name), std::move(value));
    return script;
}

UpstreamScript broken_stream(Protocol protocol, bool reset) {
    auto steps = stream_steps(protocol, 0ms);
    steps.resize(1);
    auto script = UpstreamScript::stream(std::move(steps));
    script.cut_after_chunks = true;
    script.reset_connection = reset;
    return script;
}

UpstreamScript slow_head(UpstreamScript script) {
    script.head_delay = 150ms;
    return script;
}

// An account whose answer is always the same, and the block that answer calls for.
struct FailingAccount {
    std::string id;
    UpstreamScript answer;
    long long block_seconds;
    std::string reason;
};

std::vector<FailingAccount> failing_accounts() {
    return {
        {"q402", UpstreamScript::reply(402, R"({"error":{"message":"payment required"}})"), 3600,
         "平台返回 402（额度或余额不足）"},
        {"q429-hint",
         with_header(UpstreamScript::reply(429, R"({"error":{"message":"slow down"}})"), "Retry-After", "7"),
         7, "平台返回 429"},
        {"q429", UpstreamScript::reply(429, R"({"error":{"message":"slow down"}})"), 60, "平台返回 429"},
        {"q429-quota", UpstreamScript::reply(429, R"({"error":{"code":"insufficient_quota"}})"), 3600,
         "平台返回 429（额度已用完）"},
        {"e500", UpstreamScript::reply(500, R"({"error":"boom"})"), 30, "平台暂时出错（500）"},
        {"e503", UpstreamScript::reply(503, "upstream unavailable", "text/plain"), 30, "平台暂时出错（503）"},
    };
}

// What the flaky accounts answer in turn: mostly well, else every kind of trouble once relayed.
UpstreamScript flaky_answer(Protocol protocol, bool stream, unsigned pick) {
    switch (pick % 10) {
        case 0: return slow_head(good_answer(protocol, stream));
        case 1: return good_answer(protocol, true, 300ms);  // a stall mid-stream
        case 2: return broken_stream(protocol, false);
        case 3: return broken_stream(protocol, true);
        case 4:
            return UpstreamScript::generated(2 * 1024 * 1024);  // large enough to fill a slow reader's pipe
        case 5: return UpstreamScript::reply(502, "bad gateway", "text/plain");
        case 6: return pick % 40 == 6 ? UpstreamScript::silent() : good_answer(protocol, stream);
        default: return good_answer(protocol, stream);
    }
}

constexpr Protocol protocols[] = {Protocol::openai, Protocol::anthropic};

std::string path_of(const std::string& id, Protocol protocol) {
    return protocol == Protocol::anthropic ? "/" + id + "/anthropic/v1/messages"
                                           : "/" + id + "/v1/chat/completions";
}

std::size_t exchanges(const FakeUpstream& upstream, const std::string& id) {
    return upstream.request_count(path_of(id, Protocol::openai)) +
           upstream.request_count(path_of(id, Protocol::anthropic));
}

struct TcpSocket {
    std::string local;  // address:port in hex, as the kernel lists it
    std::string remote;
    std::string state;  // "0A" is a listener
};

// The TCP sockets of this network namespace by the name their descriptors link to ("socket:[inode]").
std::map<std::string, TcpSocket> tcp_sockets() {
    std::map<std::string, TcpSocket> sockets;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, queues, timer, retransmits, uid, timeout, inode;
            TcpSocket socket;
            fields >> slot >> socket.local >> socket.remote >> socket.state >> queues >> timer >>
                retransmits >> uid >> timeout >> inode;
            sockets["socket:[" + inode + "]"] = socket;
        }
    }
    return sockets;
}

// What this process's descriptors link to.
std::vector<std::string> descriptor_targets() {
    std::vector<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        targets.push_back(std::filesystem::read_symlink(entry.path(), error).string());
    }
    return targets;
}

// Connections the gateway accepted on the port that are still open in this process.
std::size_t open_gateway_connections(std::uint16_t port) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", port);
    const auto sockets = tcp_sockets();
    std::size_t open = 0;
    for (const auto& target : descriptor_targets()) {
        const auto socket = sockets.find(target);
        if (socket != sockets.end() && socket->second.local.ends_with(suffix) && socket->second.state != "0A")
            ++open;
    }
    return open;
}

// The descriptors open now and not in `before`, for a failed descriptor check.
void print_new_descriptors(const std::vector<std::string>& before) {
    std::map<std::string, int> known;
    for (const auto& target : before) ++known[target];
    const auto sockets = tcp_sockets();
    for (const auto& target : descriptor_targets()) {
        if (known[target]-- > 0) continue;
        const auto socket = sockets.find(target);
        if (socket == sockets.end()) {
            std::printf("       %s\n", target.c_str());
        } else {
            std::printf("       %s %s -> %s state %s\n", target.c_str(), socket->second.local.c_str(),
                        socket->second.remote.c_str(), socket->second.state.c_str());
        }
    }
}

struct Memory {
    long resident_kib;
    long heap_in_use_kib;  // what the program holds, whatever the allocator keeps around it
};

// As the program holds it: nothing is trimmed first.
Memory memory() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    const auto heap = mallinfo2();
    return {resident * sysconf(_SC_PAGESIZE) / 1024, static_cast<long>((heap.uordblks + heap.hblkhd) / 1024)};
}

struct Outcomes {
    std::mutex mutex;
    std::map<std::string, long> counts;
    void add(const std::string& what) {
        std::lock_guard lock(mutex);
        ++counts[what];
    }
};

std::string raw_request(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer local-key\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One client's share of the load until the deadline.
void client(std::uint16_t port, unsigned seed, Clock::time_point deadline, Outcomes& outcomes) {
    std::mt19937 random(seed);
    const HeaderMap headers{{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}};
    while (Clock::now() < deadline) {
        const bool stream = random() % 2 == 0;
        const bool anthropic = random() % 3 == 0;
        const std::string target = anthropic ? "/v1/messages" : "/v1/chat/completions";
        const std::string body =
            std::string(R"({"model":")") + (stream ? "s" : "w") +
            R"(","max_tokens":16,"messages":[{"role":"user","content":"hi"}],"stream":)" +
            (stream ? "true" : "false") + "}";
        TestHttpClient http(port, 2s);
        switch (random() % 10) {
            case 0:
                http.send_raw(raw_request(target, body));
                http.close();
                outcomes.add("left after sending");
                continue;
            case 1:
                http.send_raw(raw_request(target, body));
                (void)http.read_head();
                http.close();
                outcomes.add("left after the head");
                continue;
            case 2:
                http.send_raw(raw_request(target, body));
                (void)http.read_head();
                for (int k = 0; k < 5 && !http.read_some(64).empty(); ++k) std::this_thread::sleep_for(30ms);
                http.close();
                outcomes.add("read slowly, then left");
                continue;
            default: break;
        }
        const auto reply = http.request("POST", target, headers, body);
        if (reply.status == 0) {
            outcomes.add("gave up waiting (2 s)");
        } else if (reply.status == 502 && reply.body.find("读取平台的回答失败") != std::string::npos) {
            outcomes.add("answered 502: the whole answer broke off");
        } else if (reply.status != 200) {
            outcomes.add("FAILED: status " + std::to_string(reply.status) + " " + reply.body.substr(0, 200));
        } else {
            outcomes.add(reply.complete ? "answered 200" : "answered 200, broken off");
        }
    }
}

struct AccountRows {
    long total = 0;
    long in_flight = 0;
    long abandoned = 0;
};

std::map<std::string, AccountRows> rows_by_account(qn::SqliteConnection& db) {
    std::map<std::string, AccountRows> rows;
    auto statement = db.prepare(
        "SELECT account_id, COUNT(*), SUM(status IS NULL), SUM(status = 499) FROM usage GROUP BY account_id");
    while (statement && statement->step().value_or(false)) {
        auto& row = rows[statement->column_text(0).value_or("?")];
        row.total = static_cast<long>(statement->column_int64(1).value_or(-1));
        row.in_flight = static_cast<long>(statement->column_optional_int64(2).value_or(0).value_or(0));
        row.abandoned = static_cast<long>(statement->column_optional_int64(3).value_or(0).value_or(0));
    }
    return rows;
}

// Answered rows whose counts do not fit what the answers report: a whole answer's report is always read,
// while a stream its client left early ends with the counts reported so far (never more), or with
// estimates when no report came.
std::string miscounted(qn::SqliteConnection& db) {
    auto statement = db.prepare(
        "SELECT account_id, prompt_tokens, completion_tokens, COUNT(*) FROM usage WHERE status=200 AND ("
        "(account_id='ok-w' AND NOT (prompt_tokens=12 AND completion_tokens=3)) OR "
        "(account_id='ok-s' AND prompt_tokens=12 AND completion_tokens>2)) GROUP BY 1, 2, 3");
    if (!statement) return "cannot read the rows";
    std::string found;
    while (statement->step().value_or(false)) {
        found += " " + statement->column_text(0).value_or("?") + " " +
                 std::to_string(statement->column_int64(1).value_or(-1)) + "+" +
                 std::to_string(statement->column_int64(2).value_or(-1)) + " tokens ×" +
                 std::to_string(statement->column_int64(3).value_or(-1)) + ";";
    }
    return found;
}

long refinished(qn::SqliteConnection& db) {
    auto statement = db.prepare("SELECT COUNT(*) FROM refinished");
    if (!statement || !statement->step().value_or(false)) return -1;
    return static_cast<long>(statement->column_int64(0).value_or(-1));
}

int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 32;
    qn::configure_memory_return();  // as the program does at start

    qn::Runtime runtime;
    qn::test::TemporaryFolder folder;
    FakeUpstream upstream;
    upstream.keep_requests(false);

    // Everything the gateway and the ledger open is closed again once they have stopped. The runtime's
    // reactor (epoll, eventfd, timerfd) lives as long as the runtime; a first timer starts it.
    {
        const boost::asio::steady_timer start_reactor(runtime.executor());
    }
    const std::vector<std::string> descriptors_at_start = descriptor_targets();
    auto ledger = qn::ledger_open(folder.path() / "usage.db");
    auto watcher = qn::SqliteConnection::open(folder.path() / "usage.db", SQLITE_OPEN_READWRITE);
    if (!ledger || !watcher) return 1;
    (void)watcher->set_busy_timeout(5000);
    // Counts every finish of a row that already had its status.
    if (auto made = watcher->execute_batch(
            "CREATE TABLE refinished(id INTEGER);"
            "CREATE TRIGGER count_refinish BEFORE UPDATE OF status ON usage WHEN OLD.status IS NOT NULL "
            "BEGIN INSERT INTO refinished VALUES (OLD.id); END;");
        !made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }

    // Candidates are tried in list order: the failing accounts, then a flaky one, then one that always
    // answers, for each of the two models.
    const auto failing = failing_accounts();
    qn::AccountList accounts;
    auto add = [&](const std::string& id, std::vector<std::string> models) {
        qn::Account account;
        account.id = id;
        account.provider_id = "p";
        account.base_url = upstream.url("/" + id + "/v1");
        account.anthropic_base_url = upstream.url("/" + id + "/anthropic/");
        account.models = std::move(models);
        accounts.push_back(std::move(account));
    };
    for (const auto& account : failing) {
        add(account.id, {"w", "s"});
        for (const auto protocol : protocols) upstream.on(path_of(account.id, protocol), account.answer);
    }
    add("flaky-w", {"w"});
    add("flaky-s", {"s"});
    add("ok-w", {"w"});
    add("ok-s", {"s"});
    // Both kinds of flaky and answering account start out answering well.
    auto answer_well = [&](const std::string& id) {
        for (const auto protocol : protocols)
            upstream.on(path_of(id, protocol), good_answer(protocol, id.ends_with("-s")));
    };
    for (const std::string id : {"flaky-w", "flaky-s", "ok-w", "ok-s"}) answer_well(id);
    // Curl runs on the runtime that serves the gateway, as in the program.
    auto state =
        qn::new_gateway_state(accounts, "local-key", *ledger,
                              qn::test::MemoryKeyStore::one_key_for_all("upstream-key"), runtime.executor())
            .value();

    auto server = std::make_unique<qn::test::ServedGateway>(runtime, qn::gateway_router(state));
    if (server->port() == 0) return 1;
    const std::uint16_t port = server->port();

    auto end_blocks = [&] {
        for (const auto& account : accounts) {
            (void)qn::ledger_block(**ledger, account.id, qn::UtcTime::from_unix_millis(0), "");
        }
    };

    // A warm-up at full concurrency fills the connection pools, so their level counts as the start.
    {
        Outcomes warm;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back(
                [&, c] { client(port, 1000 + static_cast<unsigned>(c), Clock::now() + 1s, warm); });
        }
        for (auto& t : threads) t.join();
    }
    FakeUpstream::wait_until([&] { return rows_by_account(*watcher)["ok-s"].in_flight == 0; }, 5s);
    const Memory memory_before = memory();
    const std::size_t upstream_before = upstream.request_count();

    // The soak: the flaky accounts change their answer every 20 ms; blocks end every 200 ms, so the
    // failing accounts keep failing over instead of being skipped.
    std::printf("soak: %d clients for %d s\n", clients, seconds);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<bool> soaking{true};
    std::thread chaos([&] {
        std::mt19937 random(7);
        for (int tick = 0; soaking; ++tick) {
            for (const auto protocol : protocols) {
                upstream.on(path_of("flaky-w", protocol), flaky_answer(protocol, false, random()));
                upstream.on(path_of("flaky-s", protocol), flaky_answer(protocol, true, random()));
            }
            if (tick % 10 == 0) end_blocks();
            std::this_thread::sleep_for(20ms);
        }
    });
    Outcomes outcomes;
    {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] { client(port, static_cast<unsigned>(c), deadline, outcomes); });
        }
        for (auto& t : threads) t.join();
    }
    soaking = false;
    chaos.join();

    std::printf("client outcomes:\n");
    long failed = 0;
    for (const auto& [what, count] : outcomes.counts) {
        std::printf("  %-40s %8ld\n", what.c_str(), count);
        if (what.starts_with("FAILED")) failed += count;
    }
    std::printf(
        "upstream requests %zu (%zu before the soak), stream bytes %zu, upstream saw %zu clients leave\n",
        upstream.request_count(), upstream_before, upstream.stream_bytes_sent(),
        upstream.client_disconnects());
    check(failed == 0, "every client that waited got a 200");

    // Exchanges still running (slow streams, silent upstreams whose client left) settle shortly.
    const bool settled = FakeUpstream::wait_until(
        [&] {
            for (const auto& [id, rows] : rows_by_account(*watcher)) {
                if (rows.in_flight != 0) return false;
            }
            return true;
        },
        15s);
    check(settled, "no usage row left in flight");
    const auto rows = rows_by_account(*watcher);
    check(refinished(*watcher) == 0,
          "no row finished twice (" + std::to_string(refinished(*watcher)) + " re-finishes)");
    long total_rows = 0;
    for (const auto& account : failing) {
        const AccountRows kept = rows.contains(account.id) ? rows.at(account.id) : AccountRows{};
        const std::size_t reached = exchanges(upstream, account.id);
        check(kept.total == kept.abandoned, account.id + ": " + std::to_string(reached) +
                                                " exchanges failed over, " + std::to_string(kept.total) +
                                                " rows kept (" + std::to_string(kept.abandoned) +
                                                " abandoned)");
    }
    for (const std::string id : {"flaky-w", "flaky-s", "ok-w", "ok-s"}) {
        const AccountRows kept = rows.contains(id) ? rows.at(id) : AccountRows{};
        total_rows += kept.total;
        const long reached = static_cast<long>(exchanges(upstream, id));
        // Fail-overs (502) of a flaky account discard their row; every other exchange keeps one.
        if (id.starts_with("ok")) {
            check(kept.total >= reached && kept.total - reached <= kept.abandoned,
                  id + ": " + std::to_string(reached) + " exchanges, " + std::to_string(kept.total) +
                      " rows (" + std::to_string(kept.abandoned) + " abandoned)");
        } else {
            check(kept.total - kept.abandoned <= reached,
                  id + ": " + std::to_string(reached) + " exchanges, " + std::to_string(kept.total) +
                      " rows (" + std::to_string(kept.abandoned) + " abandoned)");
        }
    }
    std::printf("rows checked: %ld\n", total_rows);
    const std::string wrong_counts = miscounted(*watcher);
    check(wrong_counts.empty(),
          "the answering accounts' rows carry the counts their answers reported" + wrong_counts);

    {
        auto guard = state->admission().try_lock();
        check(guard.has_value() && state->admission().waiting() == 0, "the admission lock is free");
    }

    // A final round: every block ends, each model is asked once more, and each failing account must now
    // carry the block its answer calls for.
    answer_well("flaky-w");
    answer_well("flaky-s");
    end_blocks();
    for (const char* model : {"w", "s"}) {
        TestHttpClient http(port, 5s);
        const auto reply = http.request(
            "POST", "/v1/chat/completions",
            {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}},
            std::string(R"({"model":")") + model + R"(","messages":[{"role":"user","content":"hi"}]})");
        check(reply.status == 200,
              std::string("final request for ") + model + " answered " + std::to_string(reply.status));
    }
    const auto now = qn::UtcTime::now();
    for (const auto& account : failing) {
        const auto block = qn::ledger_block_of(**ledger, account.id, now);
        const long long left =
            block && *block ? ((*block)->until.unix_millis() - now.unix_millis() + 500) / 1000 : -1;
        const std::string reason = block && *block ? (*block)->reason : "";
        check(left >= account.block_seconds - 2 && left <= account.block_seconds && reason == account.reason,
              account.id + " blocked for " + std::to_string(left) + " s: " + reason);
    }
    for (const std::string id : {"flaky-w", "flaky-s", "ok-w", "ok-s"}) {
        const auto block = qn::ledger_block_of(**ledger, id, now);
        check(block && !*block, id + " not blocked");
    }

    const Memory memory_after = memory();
    const long resident_growth = memory_after.resident_kib - memory_before.resident_kib;
    const std::string resident = "resident memory: " + std::to_string(memory_before.resident_kib) +
                                 " KiB after the warm-up, " + std::to_string(memory_after.resident_kib) +
                                 " KiB after the soak";
    if (qn::test::resident_memory_is_meaningful()) {
        check(resident_growth < 30 * 1000, resident + " (within 30 MB)");
    } else {
        std::printf("     %s (not checked: the sanitizers' own memory counts as resident)\n",
                    resident.c_str());
    }
    const long heap_growth = memory_after.heap_in_use_kib - memory_before.heap_in_use_kib;
    check(heap_growth < 4 * 1024,
          "heap in use back near its level: " + std::to_string(memory_before.heap_in_use_kib) +
              " KiB after the warm-up, " + std::to_string(memory_after.heap_in_use_kib) +
              " KiB after the soak");

    // Descriptors. While the gateway runs, curl keeps idle connections to the upstream for reuse, as many as
    // exchanges happened to overlap, so they are counted once it has stopped.
    check(FakeUpstream::wait_until([&] { return open_gateway_connections(port) == 0; }, 15s),
          "every connection to the gateway is closed once its client left");
    const bool stopped = server->stop().has_value();
    check(stopped, "the gateway stops");
    server.reset();
    state.reset();
    ledger->reset();
    {
        [[maybe_unused]] const auto closed = std::move(*watcher);
    }
    const bool descriptors_back = FakeUpstream::wait_until(
        [&] { return descriptor_targets().size() <= descriptors_at_start.size(); }, 15s);
    check(descriptors_back, "the descriptors of the stopped gateway and the closed ledger are closed: " +
                                std::to_string(descriptors_at_start.size()) + " before they started, " +
                                std::to_string(descriptor_targets().size()) + " now");
    if (!descriptors_back) print_new_descriptors(descriptors_at_start);

    std::printf("%s\n", failures == 0 ? "all checks passed" : "SOME CHECKS FAILED");
    return failures == 0 ? 0 : 1;
}
