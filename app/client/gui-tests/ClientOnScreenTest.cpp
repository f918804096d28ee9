#include "support/DelegateFixture.h"

#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <chrono>

namespace {

using namespace app;
using namespace app::testsupport;
using namespace std::chrono_literals;
namespace ui = platform::ui;

std::shared_ptr<ui::Window> window(const char *identifier) {
    return ui::Application::shared().windowWithIdentifier(identifier);
}

// The start-up through the program's own assemblies (the stand-ins for what they still lack) on a real X server: the
// main window and then the agreement come up as GTK windows.
TEST_F(DelegateTest, TheMainWindowAndTheAgreementComeUpOnScreen) {
    ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    platform::web::webkit::WebKitEngine::installAsFactory(true);
    std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    auto delegate = std::make_shared<AppDelegate>(environment(programAssemblies()));
    ui::Application::shared().setDelegate(delegate);
    delegate->applicationDidFinishLaunching();
    for (const char *identifier : {"NavigationWindow", "EndUserAgreementWindow"}) {
        SCOPED_TRACE(identifier);
        auto shown = window(identifier);
        ASSERT_TRUE(shown);
        const auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / (std::string(identifier) + ".png");
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*shown, png); }, 20s));
    }
}

} // namespace
