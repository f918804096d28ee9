// One viewer against the simulator's streaming instance over loopback TLS, with the real adapter factory and a real
// streaming window.

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/streaming/StreamingTransitionView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingViewImpl.h"
#include "viewer/streaming/StreamingWindowController.h"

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
    SimulatorViewerSession session{delegate};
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

} // namespace
