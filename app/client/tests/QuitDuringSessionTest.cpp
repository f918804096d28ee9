// The program's own composition quits while a session with the simulator's instance streams: the connection is
// closed, and the remote-display library has reported the session's end, before the application goes.

#include "support/DelegateFixture.h"
#include "support/SimulatorViewerSession.h"

#include "app/core/ITarnikViewerOrchestrator.h"

#include "viewer/ViewerConfiguration.h"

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

class QuitDuringSession : public app::testsupport::DelegateTest {};

TEST_F(QuitDuringSession, ClosesTheConnectionAndHearsItsEndBeforeTheLoggersGo) {
    viewer::testsupport::simulator().reset();
    auto &application = platform::ui::Application::shared();
    application.setScreens({std::make_shared<platform::ui::Screen>(
        "Main", platform::ui::Rect{{0, 0}, {1920, 1080}}, platform::ui::Rect{{0, 0}, {1920, 1050}}, 1)});
    auto delegate = std::make_shared<app::AppDelegate>(environment(app::testsupport::programAssemblies()));
    application.setDelegate(delegate);
    auto orchestrator = provider->resolveService<app::ITarnikViewerOrchestrator>();
    ASSERT_TRUE(orchestrator);
    platform::async::syncWait(orchestrator->startStreaming(
        viewer::testsupport::SimulatorViewerSession::client(),
        viewer::ViewerConfiguration::createDefault(),
        false,
        std::nullopt,
        std::nullopt));
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            return liveInstanceConnections() == 1 &&
                   log->contains(
                       platform::logging::Level::info,
                       "ViewerManager::onProtocolStateChanged ** connected  ->  streaming **");
        },
        20s))
        << "no session streamed";

    application.terminate();
    // All of it done when terminate() returns, the main thread having run nothing else meanwhile.
    const auto lines = log->lines();
    auto at = [&](const std::string &start) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.rfind(start, 0) == 0; }) -
               lines.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(lines.size());
    EXPECT_LT(at("info Application terminated"), at("info TarnikViewer shutdown called"));
    EXPECT_LT(
        at("info TarnikViewer shutdown called"),
        at("info Mivo disconnect callback. reason(code: 12, description: DISCONNECT_BY_USER)"));
    EXPECT_LT(at("info Mivo disconnect callback. reason(code: 12"), at("info Mivo protocol client exited"));
    EXPECT_LT(at("info Mivo protocol client exited"), end);

    // The loggers go, as at the program's end: nothing of the session writes any more.
    common::LogManager::resetForTesting();
    EXPECT_TRUE(untilWithoutMainLoop([] { return liveInstanceConnections() == 0; }));
    EXPECT_TRUE(untilWithoutMainLoop(instanceHeardTheClientDisconnect));
    const auto after = log->lines();
    EXPECT_EQ(after.size(), lines.size()) << "written after the loggers went: "
                                          << ::testing::PrintToString(std::vector<std::string>(
                                                 after.begin() + std::min(after.size(), lines.size()), after.end()));
}

} // namespace
