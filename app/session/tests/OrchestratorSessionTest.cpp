// The orchestrator driving the real viewer through a session with the simulator's instance: the instance's fake
// agent answers the data channel, the client and window managers are the recording fakes.

#include "support/OrchestratorFakes.h"
#include "support/SimulatorViewerSession.h"

#include "app/session/TarnikViewerOrchestrator.h"

#include "services/KalvorDataChannelService.h"
#include "services/metrics/Metrics.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerManager.h"

#include "platform/async/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace app::testsupport;
using platform::foundation::Value;
using viewer::testsupport::runUntil;
using viewer::testsupport::simulator;

// The requests of |kind| the instance's agent has received, as JSON.
std::vector<Value> agentRequests(const std::string &kind) {
    std::vector<Value> found;
    const auto log = simulator().control("GET", "instance/agent/log", Value());
    for (const auto &request : *log.find("requests")->ifArray()) {
        const auto *k = request.find("kind");
        if (k && k->ifString() && *k->ifString() == kind) {
            found.push_back(request);
        }
    }
    return found;
}

class OrchestratorSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef QUORVEL_DATACHANNEL_PY
        // The instance's agent reads the generated message classes of this build.
        ::setenv("QUORVEL_DATACHANNEL_PY", QUORVEL_DATACHANNEL_PY, 1);
#endif
    }

    void SetUp() override {
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{{"CFBundleIdentifier", "com.quorvel.client.tests"}},
            QUORVEL_APP_RESOURCES));
        services::Metrics::bootstrap(std::make_shared<RecordingMetrics>(calls));
        session = std::make_unique<viewer::testsupport::SimulatorViewerSession>();
        service = std::make_shared<services::KalvorDataChannelService>(logger, clock);
        orchestrator = std::make_shared<app::TarnikViewerOrchestrator>(
            session->viewer,
            service,
            nullptr,
            std::make_shared<RecordingSettingsService>(calls),
            std::make_shared<FakeCertificateManager>(calls),
            logger,
            [] { return 1'700'000'010'000.0; });
        orchestrator->configure(client);
    }

    void TearDown() override {
        std::weak_ptr<viewer::ViewerManager> viewer = session->viewer;
        session.reset();
        // The orchestrator, the viewer and the service hold each other, as they do for the whole process: the
        // service holds both, the viewer its delegate, the orchestrator the viewer. The test lets go of each link,
        // then of the orchestrator, and the whole session (the viewer's adapter, its Mivo client and the client's
        // display with the last layout) goes; otherwise it is left to LeakSanitizer once the work still queued for
        // the main thread, which holds the viewer meanwhile, has run in a later test of the process.
        service->configure(nullptr, nullptr);
        if (auto held = viewer.lock()) {
            held->setTarnikViewerDelegate(nullptr);
        }
        // A request the disconnect left unanswered (the regional settings, when the agent had not answered yet)
        // waits for its time-out on this test's clock, and the waiting orchestrator holds itself: the clock moves
        // past every time-out, as the real one would.
        clock.advance(std::chrono::minutes(10));
        std::weak_ptr<app::TarnikViewerOrchestrator> last = orchestrator;
        orchestrator.reset();
        EXPECT_TRUE(runUntil([&] { return last.expired() && viewer.expired(); }))
            << "the orchestrator or the viewer outlives its test";
        services::Metrics::resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
    }

    bool called(const std::string &call) {
        return runUntil([&] { return calls->count(call) > 0; });
    }

    ::testsupport::TempHome home;
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    std::shared_ptr<WaitableLog> log = std::make_shared<WaitableLog>();
    platform::logging::Logger logger{"test", log};
    platform::async::ManualClock clock;
    std::shared_ptr<RecordingClientManager> client = std::make_shared<RecordingClientManager>(calls);
    std::unique_ptr<viewer::testsupport::SimulatorViewerSession> session;
    std::shared_ptr<services::KalvorDataChannelService> service;
    std::shared_ptr<app::TarnikViewerOrchestrator> orchestrator;
};

TEST_F(OrchestratorSessionTest, LaunchesTheApplicationOnReadyChannelsShowsTheLogonFormAndClearsOnDisconnect) {
    auto info = viewer::testsupport::SimulatorViewerSession::client();
    info->customChannels = {{"kalvor", "KalvorMessageChannel"}};
    auto start = orchestrator->startStreaming(
        info, viewer::ViewerConfiguration::createDefault(), false, "notepad", "--file=a.txt");
    platform::async::syncWait(std::move(start));

    // Not fatal at once: the channels' states below say which of them a missing launch waited for.
    EXPECT_TRUE(runUntil([] { return !agentRequests("LaunchApp").empty(); })) << "no launch reached the agent";
    EXPECT_TRUE(orchestrator->isCustomChannelOpen());
    EXPECT_TRUE(orchestrator->isDisplayChannelReady());
    const auto launches = agentRequests("LaunchApp");
    ASSERT_EQ(launches.size(), 1u);
    const auto *request = launches[0].find("launchAppReq");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(*request->find("appId")->ifString(), "notepad");
    EXPECT_EQ(*request->find("launchParams")->ifString(), "--file=a.txt");

    viewer::testsupport::postToSimulator(
        "instance/agent/push",
        R"({"message": {"kind": "RequestDisplayLogonForm", "payloadType": "RequestDisplayLogonFormMessage",
                        "payload": {"passwordLogonEnabled": true}}})");
    EXPECT_TRUE(called("windows.showLogonWindow(Password, [])"));

    viewer::testsupport::postToSimulator("instance/disconnect", R"({"reason": 1, "message": "ended"})");
    ASSERT_TRUE(runUntil([&] {
        for (const auto &call : calls->calls()) {
            if (call.rfind("count DisconnectionReason.", 0) == 0) {
                return true;
            }
        }
        return false;
    })) << "no disconnect reached the orchestrator";
    EXPECT_FALSE(orchestrator->isCustomChannelOpen());
    EXPECT_FALSE(orchestrator->isDisplayChannelReady());
    EXPECT_EQ(agentRequests("LaunchApp").size(), 1u) << "launched once";
}

} // namespace
