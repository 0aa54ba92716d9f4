// Name look-ups for one link: a look-up that hangs past the deadline is not started again and
// again; at most one runs per link, and its result serves the next connect to the same host.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "modbus/transport/host_resolver.h"

namespace nivo::modbus {
namespace {

using namespace std::chrono_literals;

constexpr int kPort = 502;
constexpr auto kShortWait = 50ms;  // how long a connect waits for a look-up that hangs
constexpr auto kLongWait = 10s;    // for a look-up that has been let go

// A name server that answers only when the test lets it, and counts the look-ups it got.
// Shared with the look-up threads, which may outlive a caller's deadline.
struct HeldNameServer {
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    int lookUps = 0;

    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex);
        return lookUps;
    }
};

// What the system's resolver makes of the loopback address, as a name server's answer.
LookupResult loopbackAnswer() {
    return lookUpHost("127.0.0.1", std::to_string(kPort), true);
}

TEST(HostResolverTest, AtMostOneLookUpPerLinkAndAHangingOneIsReused) {
    auto server = std::make_shared<HeldNameServer>();
    HostResolver resolver([server](const std::string&, const std::string&) {
        std::unique_lock lock(server->mutex);
        ++server->lookUps;
        server->releasedChanged.wait(lock, [&] { return server->released; });
        return loopbackAnswer();
    });
    const auto resolve = [&](const std::string& host, auto wait) {
        return resolver.resolve(host, kPort, Clock::now() + wait);
    };

    // The name server hangs: each connect times out, and none starts another look-up.
    for (int connect = 0; connect < 3; ++connect) {
        const auto r = resolve("station", kShortWait);
        ASSERT_TRUE(std::holds_alternative<Error>(r));
        EXPECT_EQ(std::get<Error>(r).kind, ErrorKind::Timeout);
    }
    // Another host while the look-up hangs is refused, not looked up beside it.
    const auto other = resolve("gateway", kShortWait);
    ASSERT_TRUE(std::holds_alternative<Error>(other));
    EXPECT_NE(std::get<Error>(other).message.find("still looking up station"), std::string::npos)
        << std::get<Error>(other).message;
    EXPECT_EQ(server->count(), 1);

    // Once it answers, the waiting look-up's result serves the next connect.
    server->release();
    const auto found = resolve("station", kLongWait);
    ASSERT_TRUE(std::holds_alternative<std::vector<Endpoint>>(found));
    EXPECT_EQ(std::get<std::vector<Endpoint>>(found).size(), 1U);
    EXPECT_EQ(server->count(), 1);

    // A used result is not kept: the next connect looks up afresh.
    EXPECT_TRUE(std::holds_alternative<std::vector<Endpoint>>(resolve("gateway", kLongWait)));
    EXPECT_EQ(server->count(), 2);
}

}  // namespace
}  // namespace nivo::modbus
