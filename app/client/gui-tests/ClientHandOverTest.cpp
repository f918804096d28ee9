// The program in this process as the one client of the session bus, and the built program started beside it as
// the desktop starts it for a quorvel: link: the second start hands its URL over and ends.

#include "ProgramBeside.h"
#include "support/StandIns.h"

#include "app/client/QuorvelClientProgram.h"
#include "app/interfaces/IViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/logging/LogQueue.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using app::testsupport::StandInPortalPage;

std::string readFile(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ClientHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        // The portal of the launch URL is one of this deployment's hosts.
        const auto defaults = home.home() / "defaults";
        std::filesystem::create_directories(defaults);
        const auto file = defaults / "com.quorvel.client.deployment.json";
        std::ofstream(file) << R"({"NonProdDomains": ["localhost"]})";
        ::chmod(file.c_str(), 0600);
        // The program's own identifier, which the started program takes too.
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{
                {"CFBundleName", "quorvel-client"},
                {"CFBundleIdentifier", "com.quorvel.client"},
                {"CFBundleVersion", "1.2.3"}},
            QUORVEL_APP_RESOURCES));
        // Start-up would wait in the end-user agreement's modal session until Accept.
        platform::foundation::UserDefaults::standard()->setBool("EndUserAgreementAccepted", true);
    }

    // Starts the built program beside this one from the main loop, which goes on meanwhile.
    app::guitests::ProgramRun startBeside(std::vector<std::string> arguments, const char *name) {
        return app::guitests::runBeside(
            QUORVEL_CLIENT_PROGRAM, std::move(arguments), home.root() / (std::string(name) + ".err"));
    }

    testsupport::TempHome home;
};

TEST_F(ClientHandOver, ASecondStartHandsItsLaunchUrlToTheRunningClientAndEnds) {
    const std::string portal = "https://localhost/portal/start?tenant=sim";
    const std::string launchUrl = "quorvel:" + platform::foundation::base64Encoded(portal);
    app::guitests::ProgramRun withUrl;
    app::guitests::ProgramRun withoutUrl;
    std::string pageAfterHandOver;

    app::QuorvelClientOptions options;
    options.extraAssemblies = {std::make_shared<app::testsupport::StandInAssembly>()};
    options.launched = [&] {
        platform::async::MainExecutor::shared().post([&] {
            // The menu bar is the menu manager's, rendered on the main thread once the client manager started.
            EXPECT_TRUE(platform::async::runMainUntil(
                [] {
                    auto menu = platform::ui::Application::shared().mainMenu();
                    return menu != nullptr && menu->itemWithIdentifier("app-quit") != nullptr;
                },
                10s));
            // The program's own options stay the program's: GApplication sees only the URL.
            withUrl = startBeside({"-log", "debug", "--env", "Beta", launchUrl}, "with-url");
            auto windowManager = app::AppDependencyProvider::shared()->resolve<app::IQuorvelClientWindowManager>();
            EXPECT_TRUE(platform::async::runMainUntil(
                [&] {
                    auto page = windowManager->getCurrentViewController();
                    return page != nullptr && typeid(*page) == typeid(StandInPortalPage);
                },
                30s));
            auto page = windowManager->getCurrentViewController();
            pageAfterHandOver = page ? typeid(*page).name() : "";
            withoutUrl = startBeside({}, "without-url");
            platform::ui::Application::shared().terminate();
        });
    };
    EXPECT_EQ(app::runQuorvelClient({"quorvel-client", "-log", "debug"}, std::move(options)), 0);

    EXPECT_EQ(pageAfterHandOver, typeid(StandInPortalPage).name()) << "the portal page of the handed-over URL";
    struct Case {
        const char *name;
        const app::guitests::ProgramRun &run;
        const char *said;
    };
    for (const auto &c :
         {Case{"with a URL", withUrl, "the launch URL was handed over"},
          Case{"without one", withoutUrl, "its windows come to the front"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run.status, 0) << c.run.errors;
        EXPECT_NE(c.run.errors.find(c.said), std::string::npos) << c.run.errors;
        // A remote instance does nothing of the primary's: no menu bar, so no toolkit's complaint about one.
        EXPECT_EQ(c.run.errors.find("CRITICAL"), std::string::npos) << c.run.errors;
    }

    // File destinations write on the log queue: the program's last lines may still wait there.
    EXPECT_TRUE(platform::logging::LogQueue::drain());
    const auto log = home.home() / "logs" / "client" / "quorvel-client-manager.log";
    std::string text;
    EXPECT_TRUE(platform::async::runMainUntil(
        [&] {
            text = readFile(log);
            return text.find("The program was started again") != std::string::npos;
        },
        10s))
        << text;
    for (const char *line :
         {"Logger initialized successfully (logLevel: debug)",
          "Another start of the program handed over 1 URL(s)",
          "Application launched from browser or terminal",
          "Application terminated"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

} // namespace
