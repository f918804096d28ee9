/*
 * Probes lists of endpoints through in-memory connections and checks which ones are reported as
 * reachable. Each probe that starts reports to a ProbeResult, which the test waits on before it
 * looks at the outcome. The connector is set on transports shared through the Mivo class, so a
 * test installs its own before it probes.
 */
#include "platform/mivo/Mivo.h"
#include "platform/remoting/TransportFactory.h"

#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace platform::mivo;
using namespace platform::mivo::testsupport;

// Waits (at most 5 s) for the one handler call of a probe.
struct ProbeResult {
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    std::vector<ProbeEndpoint> reachable;

    // The handler keeps a pointer to this object, so the object has to outlive the probe.
    Mivo::ProbeHandler handler() {
        return [this](std::vector<ProbeEndpoint> r) {
            std::lock_guard lock(mutex);
            ++calls;
            reachable = std::move(r);
            done.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // Waits on the count and not just on the signal, so a handler that ran before wait() was
        // called is not missed. False means that five seconds passed without a call.
        return done.wait_for(lock, std::chrono::seconds(5), [&] { return calls > 0; });
    }
};

TEST(MivoProbe, ReportsTheEndpointsThatAnsweredInTheirOrder) {
    auto connector = std::make_shared<MemoryConnector>();
    Mivo::transports().setConnector(platform::remoting::TransportKind::webSocket, connector);
    ProbeResult result;
    const std::vector<ProbeEndpoint> endpoints = {
        {"instance.test:8443", 0, 1},
        {"instance.test:8444", 1, 1}, // QUIC: never answers
        {"[::1]:8443", 0, 2},
        {"instance.test", 0, 1},
    };
    ASSERT_TRUE(Mivo::probe(endpoints, 5000, result.handler()));
    ASSERT_TRUE(result.wait());
    EXPECT_EQ(result.reachable, (std::vector<ProbeEndpoint>{endpoints[0], endpoints[2], endpoints[3]}));
    // Three connections for four endpoints: the connector serves web sockets alone, so the QUIC
    // endpoint does not reach it.
    EXPECT_EQ(connector->connections(), 3u);
    ASSERT_TRUE(connector->server()->waitFor("Probe"));
}

TEST(MivoProbe, ASilentEndpointIsUnreachableOnceTheTimeOutPassed) {
    auto connector = std::make_shared<MemoryConnector>();
    // Set before the probe starts, so that it already applies to the server this probe connects
    // to.
    connector->configure = [](ScriptedServer &s) { s.answerProbes = false; };
    Mivo::transports().setConnector(platform::remoting::TransportKind::webSocket, connector);
    ProbeResult result;
    ASSERT_TRUE(Mivo::probe({{"instance.test:8443", 0, 1}}, 100, result.handler()));
    ASSERT_TRUE(result.wait());
    EXPECT_TRUE(result.reachable.empty());
    std::lock_guard lock(result.mutex);
    EXPECT_EQ(result.calls, 1);
}

TEST(MivoProbe, RefusesOnlyAnUnparsableTarget) {
    // A port must be a number from 1 to 65535 with nothing after it, and the host may not be
    // empty. A refused probe returns false and does not call its handler.
    for (const char *target : {"", "host:", "host:0", "host:65536", "host:80x", "[::1", "[]:80", "[::1]x", ":443"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(Mivo::probe({{target, 0, 1}}, 100, [](auto) { ADD_FAILURE() << "handler called"; }));
    }
    // An empty list is no error: the probe is accepted and its handler gets an empty result.
    ProbeResult empty;
    ASSERT_TRUE(Mivo::probe({}, 100, empty.handler()));
    ASSERT_TRUE(empty.wait());
    EXPECT_TRUE(empty.reachable.empty());
}

} // namespace
