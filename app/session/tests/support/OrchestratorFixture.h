#pragma once
// One orchestrator between the scripted viewer, the data-channel service over the fake agent (one agent process
// per test executable) and the recording fakes; metrics, log records and the wall clock are the test's.

#include "support/OrchestratorFakes.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/session/TarnikViewerOrchestrator.h"

#include "services/KalvorDataChannelService.h"
#include "services/ServiceError.h"
#include "services/metrics/Metrics.h"

#include "support/FakeAgentSender.h"

#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace app::testsupport {

using platform::logging::Level;

class OrchestratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{{"CFBundleIdentifier", "com.quorvel.client.tests"}},
            QUORVEL_APP_RESOURCES));
        services::Metrics::bootstrap(std::make_shared<RecordingMetrics>(calls));
        agent = std::make_shared<services::testsupport::FakeAgentSender>();
        service = std::make_shared<services::KalvorDataChannelService>(logger, clock);
        viewer->sender = agent;
        agent->setReceiver(viewer.get());
        orchestrator = std::make_shared<TarnikViewerOrchestrator>(
            viewer, service, nullptr, std::make_shared<RecordingSettingsService>(calls), certificates, logger, [this] {
                return nowMillis.load();
            });
        orchestrator->configure(client);
    }

    void TearDown() override {
        // The orchestrator, the viewer and the service hold each other, as they do for the whole process.
        // A message being delivered holds the orchestrator: the reader must end before the last references go.
        agent->stop();
        viewer->setTarnikViewerDelegate(nullptr);
        service->configure(nullptr, nullptr);
        agent->setReceiver(nullptr);
        agent.reset();
        services::Metrics::resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
    }

    void startSession(std::optional<std::string> appId, std::optional<std::string> launchParams = std::nullopt) {
        platform::async::syncWait(orchestrator->startStreaming(
            nullptr, // the scripted viewer reads neither
            nullptr,
            false,
            std::move(appId),
            std::move(launchParams)));
    }
    // Started and wired to the data channel, as the viewer reports once it runs.
    void startViewer(std::optional<std::string> appId = std::nullopt, std::optional<std::string> params = {}) {
        startSession(std::move(appId), std::move(params));
        viewer->callBack([](auto &d) { d.onViewerStarted(); });
    }
    void openCustomChannel() {
        viewer->callBack([](auto &d) { d.onCustomChannelOpened(dataChannel()); });
    }
    void firstFrame() {
        viewer->callBack([](auto &d) { d.onDisplayChannelReady(); });
    }
    void disconnect(viewer::ViewerDisconnectReason reason = viewer::ViewerDisconnectReason::TransportError) {
        viewer->callBack([reason](auto &d) {
            d.onProtocolDisconnected(
                viewer::ViewerDisconnectEvent(viewer::ViewerDisconnectOrigin::system, "udp", reason, 7, "Lost"));
        });
    }
    // Waits for the end of the regional-settings exchange that every pair of ready channels starts, the
    // |times|-th since the test began.
    void waitForRegionalExchange(int times = 1) {
        ASSERT_TRUE(calls->waitFor("client.setEffectiveRegionalSettingsToCurrentRegionalSettings(none)", times))
            << "the regional settings exchange did not end";
    }
    // Lets the request that the agent never answers time out: waits until it has left (its timer is set by then),
    // then moves the service's clock just past the 20-second time-out (not so far that the requests the
    // time-out leads to time out as well).
    void expireRequest(int sendsBefore) {
        ASSERT_TRUE(agent->waitForSends(sendsBefore + 1));
        clock.advance(std::chrono::seconds(21));
    }
    // The kinds of the client messages the agent received, in order.
    std::vector<std::string> agentKinds() {
        std::vector<std::string> kinds;
        for (const auto &r : agent->requests()) {
            kinds.push_back(*r.find("kind")->ifString());
        }
        return kinds;
    }
    [[nodiscard]] std::vector<std::string> lines() const { return log->records->lines(); }

    static viewer::ViewerCustomChannel dataChannel() { return {"kalvor", "KalvorMessageChannel"}; }

    ::testsupport::TempHome home;
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    std::shared_ptr<WaitableLog> log = std::make_shared<WaitableLog>();
    platform::logging::Logger logger{"test", log};
    platform::async::ManualClock clock;
    std::atomic<double> nowMillis = 1'700'000'010'000.0;
    std::shared_ptr<ScriptedViewer> viewer = std::make_shared<ScriptedViewer>(calls);
    std::shared_ptr<FakeCertificateManager> certificates = std::make_shared<FakeCertificateManager>(calls);
    std::shared_ptr<RecordingClientManager> client = std::make_shared<RecordingClientManager>(calls);
    std::shared_ptr<services::testsupport::FakeAgentSender> agent;
    std::shared_ptr<services::KalvorDataChannelService> service;
    std::shared_ptr<TarnikViewerOrchestrator> orchestrator;
};

} // namespace app::testsupport
