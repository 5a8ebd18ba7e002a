// No descriptor of the gateway may reach a child process: the web view starts children at any time.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gateway/gateway_router.hpp"
#include "core/ledger/data_folder_lock.hpp"
#include "core/ledger/ledger.hpp"
#include "core/net/close_on_exec_scope.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/test_http_client.hpp"

namespace qn {
namespace {

// The port of a TCP socket's own end (or its peer's), 0 for anything else.
std::uint16_t port_of(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0 || address.sin_family != AF_INET) return 0;
    return ntohs(address.sin_port);
}

TEST(GatewayDescriptors, EveryDescriptorTheGatewayOpensIsCloseOnExec) {
    test::FakeUpstream upstream;
    upstream.on("/acc/v1/chat/completions",
                test::UpstreamScript::stream({{std::chrono::milliseconds(0), "data: {\"usage\":{}}\n\n"}}));
    test::TemporaryFolder folder;
    const std::vector<int> before = open_descriptors();

    // What the program opens: runtime, folder lock, ledger, HTTP client, listener, accepted connections and
    // the connection upstream.
    Runtime runtime(2);
    auto lock = DataFolderLock::acquire(folder.path());
    ASSERT_TRUE(lock && *lock);
    auto ledger = ledger_open(folder.path() / "usage.db", **lock);
    ASSERT_TRUE(ledger);
    Account account;
    account.id = "acc";
    account.provider_id = "p";
    account.base_url = upstream.url("/acc/v1");
    account.models = {"m"};
    auto state = new_gateway_state({account}, "local-key", *ledger,
                                   test::MemoryKeyStore::one_key_for_all("k"), runtime.executor())
                     .value();
    test::ServedGateway server(runtime, gateway_router(state));
    ASSERT_NE(server.port(), 0);
    test::TestHttpClient client(server.port());
    const auto reply = client.request("POST", "/v1/chat/completions", {{"x-api-key", "local-key"}},
                                      R"({"model":"m","stream":true})");
    ASSERT_EQ(reply.status, 200u);

    std::size_t checked = 0;
    for (const int fd : open_descriptors()) {
        if (std::ranges::binary_search(before, fd)) continue;
        // Not the program's: the fake upstream's end of a connection, and the test client's.
        if (port_of(fd, false) == upstream.port()) continue;
        if (port_of(fd, true) == server.port() && port_of(fd, false) != server.port()) continue;
        ++checked;
        const std::string link =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd << " (" << link << ")";
    }
    EXPECT_GE(checked, 6u);  // at the least the listener, its connection, the connection upstream, the files
}

}  // namespace
}  // namespace qn
