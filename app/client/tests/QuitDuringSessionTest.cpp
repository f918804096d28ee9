// The program's own composition quits while a session with the simulator's instance streams, under each protocol:
// the application waits, its main loop turning all the while, until the connection is closed and the remote-display
// library has reported the session's end (the PCoIP library has exited), and only then goes.

#include "support/DelegateFixture.h"
#include "support/SimulatorViewerSession.h"

#include "app/interfaces/ITarnikViewerOrchestrator.h"

#include "viewer/ViewerConfiguration.h"

#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/MainLoopGaps.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::int64_t liveInstanceConnections() {
    return *viewer::testsupport::instanceLog().find("connections")->ifInteger();
}

// Whether the instance heard the client end the session (rather than the connection merely dropping).
bool instanceHeardTheClientDisconnect() {
    const auto log = viewer::testsupport::instanceLog();
    for (const auto &event : *log.find("events")->ifArray()) {
        const auto *name = event.find("event");
        if (name != nullptr && name->ifString() != nullptr && *name->ifString() == "clientDisconnect") {
            return true;
        }
    }
    return false;
}

// Waits for |predicate| on a thread of its own, so that the main thread runs nothing meanwhile, as once the
// program's main loop has ended (a control request of the simulator made on the main thread would run it).
bool untilWithoutMainLoop(const std::function<bool()> &predicate) {
    bool held = false;
    std::thread([&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(held = predicate()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }).join();
    return held;
}

// The PCoIP session of the instance, over the PCoIP library's own websocket transport.
std::shared_ptr<viewer::ViewerClientInfo> pcoipClient() {
    static platform::remoting::TransportFactory transports;
    static auto connector = platform::remoting::WebSocketConnector::registerWith(transports);
    platform::pcoip::setTransportConnector(connector);
    auto c = std::make_shared<viewer::ViewerClientInfo>(protocols::ProtocolType::PcoIP);
    c->clientName = "quorvel-client";
    c->gatewayIp = "127.0.0.1";
    c->port = static_cast<std::uint16_t>(viewer::testsupport::simulator().port());
    c->sni = "localhost";
    c->sessionID = "sim-session";
    c->connectionTag = "sim-connection-tag";
    c->certificateManager = viewer::ViewerCertificateManager{viewer::testsupport::simulator().caFile().string()};
    return c;
}

class QuitDuringSession : public app::testsupport::DelegateTest {
protected:
    void TearDown() override {
        platform::pcoip::setTransportConnector(nullptr);
        DelegateTest::TearDown();
    }

    // Starts a session of |client|, quits, and checks that the application went only once the session had ended,
    // its main loop turning all the while; |ending| is what the log shows of the session's end, in this order,
    // between the shutdown's start and its end.
    void quitsDuringASessionOf(
        const std::shared_ptr<viewer::ViewerClientInfo> &client, const std::vector<std::string> &ending) {
        viewer::testsupport::simulator().reset();
        auto &application = platform::ui::Application::shared();
        application.setScreens({std::make_shared<platform::ui::Screen>(
            "Main", platform::ui::Rect{{0, 0}, {1920, 1080}}, platform::ui::Rect{{0, 0}, {1920, 1050}}, 1)});
        auto delegate = std::make_shared<app::AppDelegate>(environment(app::testsupport::programAssemblies()));
        application.setDelegate(delegate);
        auto orchestrator = provider->resolveService<app::ITarnikViewerOrchestrator>();
        ASSERT_TRUE(orchestrator);
        platform::async::syncWait(orchestrator->startStreaming(
            client, viewer::ViewerConfiguration::createDefault(), false, std::nullopt, std::nullopt));
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] {
                return liveInstanceConnections() == 1 &&
                       log->contains(
                           platform::logging::Level::info,
                           "ViewerManager::onProtocolStateChanged ** connected  ->  streaming **");
            },
            20s))
            << "no session streamed";

        ::testsupport::MainLoopGaps gaps;
        application.terminate();
        EXPECT_TRUE(application.isTerminationPending()) << "the application went before the session's end";
        EXPECT_FALSE(log->contains(platform::logging::Level::info, "Application terminated"));
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] { return log->contains(platform::logging::Level::info, "Application terminated"); }, 10s))
            << "the application never went";
        EXPECT_LT(gaps.longest(), 250ms) << "the main loop was held up while the session ended";
        EXPECT_FALSE(application.isTerminationPending());

        const auto lines = log->lines();
        auto at = [&](const std::string &start) {
            return std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.rfind(start, 0) == 0; }) -
                   lines.begin();
        };
        const auto end = static_cast<std::ptrdiff_t>(lines.size());
        std::vector<std::string> order = {
            "info Application terminating: the session ends first", "info TarnikViewer shutdown started"};
        order.insert(order.end(), ending.begin(), ending.end());
        order.insert(
            order.end(),
            {"info TarnikViewer shutdown: the protocol client has exited",
             "info Application terminated",
             "info TarnikViewer shutdown called"});
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_LT(at(order[i]), end) << order[i] << " is not in the log";
            if (i > 0) {
                EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
            }
        }

        // The loggers go, as at the program's end: nothing of the session writes any more.
        platform::logging::LogManager::resetForTesting();
        EXPECT_TRUE(untilWithoutMainLoop([] { return liveInstanceConnections() == 0; }));
        EXPECT_TRUE(untilWithoutMainLoop(instanceHeardTheClientDisconnect));
        const auto after = log->lines();
        EXPECT_EQ(after.size(), lines.size())
            << "written after the loggers went: "
            << ::testing::PrintToString(
                   std::vector<std::string>(after.begin() + std::min(after.size(), lines.size()), after.end()));
    }
};

TEST_F(QuitDuringSession, AMivoSessionEndsWithTheMainLoopTurningBeforeTheApplicationGoes) {
    quitsDuringASessionOf(
        viewer::testsupport::SimulatorViewerSession::client(),
        {"info Mivo disconnect callback. reason(code: 12, description: DISCONNECT_BY_USER)",
         "info Mivo protocol client exited"});
}

TEST_F(QuitDuringSession, APCoIPSessionEndsAndItsLibraryExitsWithTheMainLoopTurningBeforeTheApplicationGoes) {
    quitsDuringASessionOf(
        pcoipClient(), {"info Pcoip connection state changed to UNCONNECTED", "info PCoIP protocol client exited"});
}

} // namespace
