#include "app/QuorvelClientProgram.h"

#include "app/AppDelegate.h"
#include "app/DeploymentSettings.h"
#include "app/QuorvelCommandLine.h"

#include "platform/async/MainExecutor.h"
#include "platform/mivo/Mivo.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/ui/Application.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <cstdio>
#include <memory>

namespace app {

namespace {

void say(const std::string &line) {
    std::fputs(("quorvel-client: " + line + "\n").c_str(), stderr);
}

} // namespace

int runQuorvelClient(const std::vector<std::string> &arguments) {
    QuorvelCommandLine::setProcessArguments(arguments);

    // Before logging exists, and while standard error is still the terminal's.
    auto deployment = std::make_shared<DeploymentSettings>(DeploymentSettings::load());
    for (const auto &problem : deployment->problems) {
        say(problem);
    }
    deployment->apply();
    DeploymentSettings::setCurrent(deployment);

    if (!platform::ui::gtk::GtkBackend::install()) {
        say("cannot open a display to show its windows on (DISPLAY or WAYLAND_DISPLAY)");
        return 1;
    }
    platform::web::webkit::WebKitEngine::installAsFactory(false);
    auto transport = platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
    platform::pcoip::setTransportConnector(transport);

    auto delegate = std::make_shared<AppDelegate>();
    auto &application = platform::ui::Application::shared();
    application.setDelegate(delegate);
    // Launching finishes once the main loop runs; the URLs the program was started with follow.
    platform::async::MainExecutor::shared().post(
        [delegate, urls = QuorvelCommandLine::launchUrls(arguments), &application] {
            delegate->applicationDidFinishLaunching();
            if (!urls.empty()) {
                application.openUrls(urls);
            }
        });
    platform::ui::gtk::GtkBackend::run();
    platform::pcoip::setTransportConnector(nullptr);
    return 0;
}

} // namespace app
