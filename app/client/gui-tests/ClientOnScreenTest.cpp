#include "support/DelegateFixture.h"

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace app;
using namespace app::testsupport;
using namespace std::chrono_literals;
namespace ui = platform::ui;

std::shared_ptr<ui::Window> window(const char *identifier) {
    return ui::Application::shared().windowWithIdentifier(identifier);
}

// The widget the GTK back end shows |view| with, once it is mapped.
GtkWidget *onScreen(ui::View &view) {
    GtkWidget *widget = nullptr;
    EXPECT_TRUE(platform::async::runMainUntil(
        [&] {
            widget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(view));
            return widget != nullptr && gtk_widget_get_mapped(widget);
        },
        20s));
    return widget;
}

// The start-up through the program's own assemblies (the stand-ins for what they still lack) on a real X server: the
// main window and then the agreement come up as GTK windows; then the error page switches its language.
TEST_F(DelegateTest, TheMainWindowAndTheAgreementComeUpOnScreenAndTheErrorPageSwitchesToFrenchAndBack) {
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

    // The error page in the main window, as a failing flow shows it through the client manager: its language
    // pop-up offers the language service's languages, and choosing one shows the page's texts in it, through the
    // client manager, the stored language and the window manager. (One case: WebKit's sandbox takes the user's
    // folders of the first home the process had.)
    provider->resolve<IQuorvelClientManager>()->showErrorPage(
        ErrorViewModel("Session could not start", "The service did not answer in time.", ReturnAction::navigateHome));
    std::shared_ptr<ErrorPageViewController> page;
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            page = std::dynamic_pointer_cast<ErrorPageViewController>(
                provider->resolve<IQuorvelClientWindowManager>()->getCurrentViewController());
            return page != nullptr;
        },
        20s));
    auto main = window("NavigationWindow");
    ASSERT_TRUE(main);
    const auto &o = page->outlets();
    auto *chooser = onScreen(*o.languagePopUp);
    ASSERT_TRUE(chooser && GTK_IS_DROP_DOWN(chooser));
    std::vector<std::string> offered;
    GListModel *entries = gtk_drop_down_get_model(GTK_DROP_DOWN(chooser));
    for (guint i = 0; i < g_list_model_get_n_items(entries); ++i) {
        auto *entry = GTK_STRING_OBJECT(g_list_model_get_item(entries, i));
        offered.emplace_back(gtk_string_object_get_string(entry));
        g_object_unref(entry);
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"English", "French"})) << "the language service's names";
    EXPECT_EQ(o.languagePopUp->titleOfSelectedItem(), "English") << "the language in use";

    struct Step {
        const char *language;
        const char *returnTitle;
        const char *slogan;
        const char *png;
    };
    for (const auto &step : {
             Step{"French", "Retour à la connexion", "Soyez productif où que vous soyez.", "error-page-fr.png"},
             Step{"English", "Return to connect", "Be productive from anywhere.", "error-page-en.png"},
         }) {
        SCOPED_TRACE(step.language);
        const auto index =
            static_cast<guint>(std::find(offered.begin(), offered.end(), step.language) - offered.begin());
        gtk_drop_down_set_selected(GTK_DROP_DOWN(chooser), index); // the user's choice
        auto *returnButton = onScreen(*o.btnReturn);
        auto *slogan = onScreen(*o.lblSecureStreaming);
        ASSERT_TRUE(returnButton && slogan);
        EXPECT_TRUE(platform::async::runMainUntil(
            [&] {
                return o.btnReturn->title() == step.returnTitle &&
                       std::string(gtk_label_get_text(GTK_LABEL(slogan))) == step.slogan;
            },
            10s))
            << o.btnReturn->title() << " / " << gtk_label_get_text(GTK_LABEL(slogan));
        EXPECT_EQ(o.lblErrorTitle->stringValue(), "Session could not start") << "the error's own texts stay";
        const auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / step.png;
        std::filesystem::remove(png);
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*main, png); }, 20s));
        // A few frames, so that the new texts are drawn.
        (void)platform::async::runMainUntil([] { return false; }, 300ms);
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*main, png); }, 20s));
    }
}

} // namespace
