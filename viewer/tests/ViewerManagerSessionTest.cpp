// One viewer against the simulator's streaming instance over loopback TLS, with the real adapter factory and a real
// streaming window.

#include "viewer/ViewerManager.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"

#include "viewer/StreamingTransitionView.h"
#include "viewer/StreamingViewController.h"
#include "viewer/StreamingViewImpl.h"
#include "viewer/StreamingWindowController.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/WindowControllerFactory.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/ProtocolAdapterFactory.h"
#include "protocols/ProtocolSessionMetricTrackerDelegate.h"

#include "platform/async/SyncWait.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using namespace std::chrono_literals;
using platform::foundation::Value;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

::testsupport::Simulator &sim() {
    static ::testsupport::Simulator &s = []() -> ::testsupport::Simulator & {
        auto &shared = ::testsupport::Simulator::shared();
        static auto connector =
            platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
        return shared;
    }();
    return s;
}

bool until(const std::function<bool()> &predicate) {
    return platform::async::runMainUntil(predicate, 20s);
}

Value instanceLog() {
    return sim().control("GET", "instance/log", Value());
}

void post(const std::string &route, const std::string &json) {
    (void)sim().control("POST", route, platform::foundation::readJson(json));
}

class NoMetrics final : public protocols::ProtocolSessionMetricTrackerDelegate {
public:
    bool isEnabled() const override { return false; }
    void onSendSsig(std::optional<std::uint64_t>) override {}
    void onSendStreaming(std::optional<std::uint64_t>) override {}
    void onSendStatistics(std::uint64_t, std::uint64_t, std::uint64_t) override {}
};

class ViewerManagerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        ui::Application::shared().setScreens(
            {std::make_shared<ui::Screen>("Main", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1)});
        layout->makeMainWindow = [this] {
            return WindowControllerFactory().createStreamingWindowController(
                std::nullopt, true, layout->viewerManager.lock(), {1024, 768});
        };
        layout->layoutPair = std::make_shared<protocols::DisplayLayoutPair>(
            std::make_shared<protocols::DisplayLayout>(std::vector<std::shared_ptr<protocols::DisplayHead>>{
                std::make_shared<protocols::DisplayHead>("Main", 0, true, 0, 0, 1024, 768, 96)}),
            false);
        viewer = ViewerManager::create(
            std::make_shared<protocols::ProtocolAdapterFactory>(),
            std::make_shared<FakeWindowControllerFactory>(),
            std::make_shared<FakePopupWindowController>(),
            std::make_shared<FakeSessionAlertWindowController>(),
            layout,
            std::make_shared<FakeNotificationManager>(),
            std::make_shared<NoMetrics>(),
            ::testsupport::recordingLogger(log));
        viewer->setTarnikViewerDelegate(delegate);
    }
    void TearDown() override {
        (void)viewer->stop(false);
        (void)until([&] { return *instanceLog().find("connections")->ifInteger() == 0; });
        viewer.reset();
        ui::Application::shared().resetForTesting();
    }

    std::shared_ptr<ViewerClientInfo> client() const {
        auto c = std::make_shared<ViewerClientInfo>(protocols::ProtocolType::Mivo);
        c->clientName = "quorvel-client";
        c->host = "localhost";
        c->port = static_cast<std::uint16_t>(sim().port());
        c->webPort = static_cast<std::uint16_t>(sim().port());
        c->webUrlPath = "/mivo";
        c->transport = "tcp";
        c->sessionID = "s-1";
        c->authToken = "sim-auth-token";
        c->certificateManager = ViewerCertificateManager{sim().caFile().string()};
        return c;
    }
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

    std::shared_ptr<FakeDisplayLayoutManager> layout = std::make_shared<FakeDisplayLayoutManager>();
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<ViewerManager> viewer;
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

} // namespace
