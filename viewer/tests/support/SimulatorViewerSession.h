#pragma once
// A real ViewerManager against the simulator's streaming instance over loopback TLS: the real protocol adapter
// factory, a fake layout manager whose main window is a real streaming window, and one main screen. The
// simulator is started once per test executable. Main thread.

#include "support/FakeViewerWindows.h"

#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerManager.h"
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

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace viewer::testsupport {

// The simulator, with the Mivo library's WebSocket transport registered once.
inline ::testsupport::Simulator &simulator() {
    static ::testsupport::Simulator &s = []() -> ::testsupport::Simulator & {
        auto &shared = ::testsupport::Simulator::shared();
        static auto connector =
            platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
        return shared;
    }();
    return s;
}

// Pumps the main context until |predicate| holds; false after 20 seconds.
inline bool runUntil(const std::function<bool()> &predicate) {
    return platform::async::runMainUntil(predicate, std::chrono::seconds(20));
}

inline platform::foundation::Value instanceLog() {
    return simulator().control("GET", "instance/log", platform::foundation::Value());
}

inline void postToSimulator(const std::string &route, const std::string &json) {
    (void)simulator().control("POST", route, platform::foundation::readJson(json));
}

class NoSessionMetrics final : public protocols::ProtocolSessionMetricTrackerDelegate {
public:
    bool isEnabled() const override { return false; }
    void onSendSsig(std::optional<std::uint64_t>) override {}
    void onSendStreaming(std::optional<std::uint64_t>) override {}
    void onSendStatistics(std::uint64_t, std::uint64_t, std::uint64_t) override {}
};

class SimulatorViewerSession {
public:
    // Real ones a test puts in place of the fakes; it configures them with the viewer itself.
    struct Collaborators {
        std::shared_ptr<IPopupWindowController> popup;
        std::shared_ptr<INotificationManager> notificationManager;
    };

    // Resets the simulator, sets up the screen and the layout and makes the viewer, with |delegate| when given.
    explicit SimulatorViewerSession(
        std::shared_ptr<TarnikViewerDelegate> delegate = nullptr, Collaborators collaborators = {}) {
        simulator().reset();
        platform::ui::Application::shared().setScreens({std::make_shared<platform::ui::Screen>(
            "Main", platform::ui::Rect{{0, 0}, {1920, 1080}}, platform::ui::Rect{{0, 0}, {1920, 1050}}, 1)});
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
            collaborators.popup ? collaborators.popup : std::make_shared<FakePopupWindowController>(),
            std::make_shared<FakeSessionAlertWindowController>(),
            layout,
            collaborators.notificationManager ? collaborators.notificationManager
                                              : std::make_shared<FakeNotificationManager>(),
            std::make_shared<NoSessionMetrics>(),
            ::testsupport::recordingLogger(log));
        if (delegate) {
            viewer->setTarnikViewerDelegate(std::move(delegate));
        }
    }
    // Stops the viewer and waits until the instance has no connection left.
    ~SimulatorViewerSession() {
        (void)viewer->stop(false);
        (void)runUntil([] { return *instanceLog().find("connections")->ifInteger() == 0; });
        viewer.reset();
        platform::ui::Application::shared().resetForTesting();
    }
    SimulatorViewerSession(const SimulatorViewerSession &) = delete;
    SimulatorViewerSession &operator=(const SimulatorViewerSession &) = delete;

    // A Mivo session with the instance over TCP.
    [[nodiscard]] static std::shared_ptr<ViewerClientInfo> client() {
        auto c = std::make_shared<ViewerClientInfo>(protocols::ProtocolType::Mivo);
        c->clientName = "quorvel-client";
        c->host = "localhost";
        c->port = static_cast<std::uint16_t>(simulator().port());
        c->webPort = static_cast<std::uint16_t>(simulator().port());
        c->webUrlPath = "/mivo";
        c->transport = "tcp";
        c->sessionID = "s-1";
        c->authToken = "sim-auth-token";
        c->certificateManager = ViewerCertificateManager{simulator().caFile().string()};
        return c;
    }

    std::shared_ptr<FakeDisplayLayoutManager> layout = std::make_shared<FakeDisplayLayoutManager>();
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<ViewerManager> viewer;
};

} // namespace viewer::testsupport
