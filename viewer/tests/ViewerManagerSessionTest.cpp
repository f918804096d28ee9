// One viewer against the simulator's streaming instance over loopback TLS, with the real adapter factory and a real
// streaming window.

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/streaming/StreamingTransitionView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingViewImpl.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "platform/logging/LogManager.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using namespace viewer::testsupport;

bool until(const std::function<bool()> &predicate) {
    return runUntil(predicate);
}

void post(const std::string &route, const std::string &json) {
    postToSimulator(route, json);
}

class ViewerManagerSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<ViewerClientInfo> client() const { return SimulatorViewerSession::client(); }
    // The text on the current main window's transition panel.
    std::string transitionText() const {
        auto window = std::dynamic_pointer_cast<StreamingWindowController>(layout->mainWindowController());
        if (!window) {
            return {};
        }
        auto controller = std::dynamic_pointer_cast<StreamingViewController>(window->streamingViewController());
        auto view = controller ? std::dynamic_pointer_cast<StreamingViewImpl>(controller->view()) : nullptr;
        return view && view->streamingTransitionView()
                   ? view->streamingTransitionView()->txtTransitionStatus->stringValue()
                   : std::string();
    }
    std::size_t position(const std::string &prefix) const {
        const auto calls = delegate->snapshot();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        return calls.size();
    }
    void startStreaming() {
        const auto result =
            platform::async::syncWait(viewer->start(client(), ViewerConfiguration::createDefault(), false));
        ASSERT_TRUE(result.success);
        ASSERT_TRUE(
            until([&] { return delegate->has("onStreamingStarted") && delegate->has("onDisplayChannelReady"); }));
    }

    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<FakeNotificationManager> notifications = std::make_shared<FakeNotificationManager>();
    SimulatorViewerSession session{delegate, {nullptr, notifications}};
    std::shared_ptr<FakeDisplayLayoutManager> &layout = session.layout;
    std::shared_ptr<ViewerManager> &viewer = session.viewer;
};

TEST_F(ViewerManagerSessionTest, StreamsReconnectsAfterATransportDropAndStops) {
    startStreaming();
    EXPECT_EQ(position("onViewerStarted"), 0u);
    EXPECT_LT(position("onViewerStarted"), position("onProtocolConnected"));
    // The adapter enters streaming on the first mapped layout and then reports the display channel ready.
    EXPECT_LT(position("onProtocolConnected"), position("onStreamingStarted"));
    EXPECT_LT(position("onStreamingStarted"), position("onDisplayChannelReady"));
    EXPECT_EQ(*instanceLog().find("connections")->ifInteger(), 1);

    // The drop: the instance ends the session for a transport error and refuses the first hello after it, so the
    // reconnect stays connecting for the adapter's retry pause.
    post("instance/config", R"({"refuseNext": 1, "refuseReason": 8})");
    post("instance/disconnect", R"({"reason": 4, "message": "network"})");
    EXPECT_TRUE(until([&] { return transitionText() == "Reconnecting...\nPlease check your network"; }));
    ASSERT_TRUE(until([&] { return delegate->matching("onStreamingStarted").size() == 2; }));
    EXPECT_FALSE(delegate->has("onProtocolDisconnected"));
    EXPECT_EQ(*instanceLog().find("connections")->ifInteger(), 1);

    delegate->clear();
    EXPECT_TRUE(viewer->stop(false).success);
    ASSERT_TRUE(until([&] { return delegate->has("onViewerStopped"); }));
    EXPECT_LT(position("onStreamingStopped 0 0"), position("onViewerStopped"));
    EXPECT_TRUE(until([&] {
        const auto events = *instanceLog().find("events")->ifArray();
        for (const auto &event : events) {
            if (*event.find("event")->ifString() == "clientDisconnect") {
                return *instanceLog().find("connections")->ifInteger() == 0;
            }
        }
        return false;
    })) << "the instance sees the session end";
}

TEST_F(ViewerManagerSessionTest, RefusedReconnectsReportTheTransportError) {
    startStreaming();
    post("instance/config", R"({"refuseNext": 10, "refuseReason": 8})");
    post("instance/disconnect", R"({"reason": 4, "message": "network"})");
    ASSERT_TRUE(until([&] { return delegate->has("onProtocolDisconnected"); }));
    const auto disconnects = delegate->matching("onProtocolDisconnected");
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_NE(disconnects[0].find("reason: TransportError"), std::string::npos) << disconnects[0];
    EXPECT_TRUE(until([&] { return transitionText() == "You have been disconnected due to network unavailability"; }));
}

// The user's remembered microphone and webcam are restored as streaming starts. The adapter reports the state on
// the library's thread, and its audio and video plug-in, which is the main thread's, reports every call it gets
// elsewhere: none comes.
TEST_F(ViewerManagerSessionTest, RestoresTheMicrophoneAndWebcamOnTheMainThreadAsStreamingStarts) {
    // The adapter's and its plug-ins' records, which go to the application's default logger.
    platform::logging::LogManager::resetForTesting();
    auto records = std::make_shared<::testsupport::RecordingHandler>();
    platform::logging::LoggingSystem::bootstrap([records](const std::string &) { return records; });
    auto config = ViewerConfiguration::createDefault();
    config->viewerFeatureConfiguration.rememberUserSettingsFeature = true;
    config->viewerUserSettings->MicrophoneEnabled = true;
    config->viewerUserSettings->WebcamEnabled = true;
    config->viewerUserSettings->LastActiveWebcamName = "Front camera";
    const auto result = platform::async::syncWait(viewer->start(client(), config, false));
    ASSERT_TRUE(result.success);
    ASSERT_TRUE(until([&] { return delegate->has("onStreamingStarted"); }));
    // The instance has no sound server here: the plug-in is asked and refuses.
    EXPECT_TRUE(until([&] {
        return session.log->contains(
            platform::logging::Level::warning, "Enabling microphone failed when streaming session started");
    }));
    EXPECT_TRUE(
        records->contains(platform::logging::Level::info, "Audio-In is already enabled. Ignoring enable request"))
        << "the plug-in was not asked";
    for (const auto &line : records->lines()) {
        EXPECT_EQ(line.find("called off the main thread"), std::string::npos) << line;
    }
    (void)viewer->stop(false);
    ASSERT_TRUE(until([] { return *instanceLog().find("connections")->ifInteger() == 0; }));
    platform::logging::LogManager::resetForTesting();
}

// The instance refuses every hello: the opening fails on every endpoint. The start ends in its failure (the
// attempt's error reported, the error notification, the stop, the windows closed) and the adapter is not left
// connecting: it ends with the refusal's reason, which is the start's news alone, not a disconnect of a session.
TEST_F(ViewerManagerSessionTest, AnOpeningThatFailsOnEveryEndpointEndsTheStartInItsFailureWithItsError) {
    platform::logging::LogManager::resetForTesting();
    auto records = std::make_shared<::testsupport::RecordingHandler>();
    platform::logging::LoggingSystem::bootstrap([records](const std::string &) { return records; });
    auto refused = client();
    refused->authToken = "wrong-token";
    const auto result = platform::async::syncWait(viewer->start(refused, ViewerConfiguration::createDefault(), false));
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(until([&] { return delegate->has("onViewerStopped"); }));
    const auto failed = delegate->matching("onProtocolConnectFailed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("AUTHORIZATION_DENIED"), std::string::npos) << failed[0];
    EXPECT_LT(position("onProtocolConnectFailed"), position("onStreamingStopped 0 0"));
    EXPECT_LT(position("onStreamingStopped 0 0"), position("onViewerStopped"));
    EXPECT_FALSE(delegate->has("onProtocolDisconnected")) << "no session had opened to be disconnected";
    EXPECT_TRUE(until([&] { return layout->windows.empty(); }));
    const auto shown = notifications->infoJobsNow();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "translated:Unexpected error occurred");

    // The adapter's last states: the end of the opening, with the server's reason.
    EXPECT_TRUE(until([&] {
        return records->contains(
            platform::logging::Level::info,
            "ProtocolState disconnect Reason (ReasonCode: AuthorizationDenied, RawValue: 6)");
    }));
    std::vector<std::string> changes;
    for (const auto &line : records->messages(platform::logging::Level::info)) {
        if (line.rfind("ProtocolState Changed from ", 0) == 0) {
            changes.push_back(line);
        }
    }
    EXPECT_EQ(
        changes,
        (std::vector<std::string>{
            "ProtocolState Changed from Disconnected to Connecting",
            "ProtocolState Changed from Connecting to Disconnecting",
            "ProtocolState Changed from Disconnecting to Disconnected"}));
    EXPECT_EQ(*instanceLog().find("connections")->ifInteger(), 0);
    platform::logging::LogManager::resetForTesting();
}

} // namespace
