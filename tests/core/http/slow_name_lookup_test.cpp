// A request that ends while its host name is still being looked up, against a name server that never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/http/http_client.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/run_async.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;

// Exit codes of the child process.
constexpr int lookup_ended_in_time = 0;
constexpr int lookup_held_the_client = 1;
constexpr int no_private_resolver = 2;

// In a mount namespace of its own, points the system resolver at a loopback name server that reads every
// query and answers none. Root only (the test is skipped otherwise).
bool use_silent_name_server(const std::filesystem::path& folder, int& server) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.77", &address.sin_addr);
    if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const auto conf = folder / "resolv.conf";
    std::ofstream(conf) << "nameserver 127.0.0.77\noptions timeout:5 attempts:1\n";
    return ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

// The child's whole work: one request with a short time-out to a name that is never resolved, sent as the
// gateway sends (curl on a strand of the sender's runtime).
int request_during_a_silent_lookup(const std::filesystem::path& folder) {
    int server = -1;
    if (!use_silent_name_server(folder, server)) return no_private_resolver;
    Runtime runtime{1};
    HttpClientOptions options;
    options.proxies = ProxySettings{};
    options.executor = runtime.executor();
    auto client = HttpClient::create(std::move(options));
    if (!client) return lookup_held_the_client;
    HttpRequest request;
    request.url = "http://never-answered.example/x";
    request.total_timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    auto response = test::run_async(runtime.executor(), client->send(std::move(request)));
    const auto took = std::chrono::steady_clock::now() - start;
    return !response && took < 2500ms ? lookup_ended_in_time : lookup_held_the_client;
}

TEST(SlowNameLookup, TimeOutEndsTheRequestWithoutWaitingForTheResolver) {
    // The resolver gives up after about 5 s; a client that waited for it would hold its strand (and every
    // other transfer on it) that long after the request's own 300 ms.
    const auto folder = std::filesystem::temp_directory_path() / ("qn-lookup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(request_during_a_silent_lookup(folder));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == no_private_resolver) GTEST_SKIP() << "needs root for a private resolver";
    EXPECT_EQ(WEXITSTATUS(status), lookup_ended_in_time);
}

}  // namespace
}  // namespace qn
