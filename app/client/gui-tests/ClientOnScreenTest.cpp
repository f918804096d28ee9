#include "support/DelegateFixture.h"

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/webkit/WebKitEngine.h"

#include "OnScreenInput.h"
#include "X11Desktop.h"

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

// The middle of |view|'s control on the X screen, once it is mapped.
viewer::guitests::ScreenPoint middleOf(ui::View &view) {
    auto *widget = onScreen(view);
    if (widget == nullptr) {
        return {};
    }
    const auto at = viewer::guitests::screenOrigin(widget);
    return {at.x + gtk_widget_get_width(widget) / 2, at.y + gtk_widget_get_height(widget) / 2};
}

// A left click at a screen point, waited for until the X window of |gtkWindow| has had its press and release, as
// GDK hands them to GTK (whatever GTK then does with them): false when it has not within |within|.
bool clickReaching(GtkWindow *gtkWindow, viewer::guitests::ScreenPoint at, std::chrono::milliseconds within) {
    struct Watch {
        GdkSurface *surface;
        int seen = 0; // 1 once the press came, 2 once the release came after it
    } watch{gtk_native_get_surface(GTK_NATIVE(gtkWindow))};
    if (watch.surface == nullptr) {
        return false;
    }
    // A hook sees each event before the handlers, of which GTK's own ends the emission.
    const guint signal = g_signal_lookup("event", GDK_TYPE_SURFACE);
    const gulong hook = g_signal_add_emission_hook(
        signal,
        0,
        +[](GSignalInvocationHint *, guint count, const GValue *values, gpointer data) -> gboolean {
            auto &watch = *static_cast<Watch *>(data);
            if (count < 2 || g_value_get_object(&values[0]) != watch.surface) {
                return TRUE;
            }
            const auto type = gdk_event_get_event_type(static_cast<GdkEvent *>(g_value_peek_pointer(&values[1])));
            if (type == GDK_BUTTON_PRESS && watch.seen == 0) {
                watch.seen = 1;
            } else if (type == GDK_BUTTON_RELEASE && watch.seen == 1) {
                watch.seen = 2;
            }
            return TRUE;
        },
        &watch,
        nullptr);
    viewer::guitests::click(at.x, at.y);
    const bool reached = platform::async::runMainUntil([&] { return watch.seen == 2; }, within);
    g_signal_remove_emission_hook(signal, hook);
    return reached;
}

bool measured(const ::testsupport::RecordingHandler &log, const std::string &metric) {
    const auto lines = log.lines();
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string &l) { return l.find(metric) != std::string::npos; });
}

// The start-up through the program's own assemblies (the stand-ins for what they still lack) on a real X server with
// a window manager: the main window on its start-URL page, and over it the agreement as the application's modal
// window, where start-up waits; a click on the main window behind it (moved aside, so that its Client options link
// lies in the open) does nothing until Accept, which lets start-up finish. Then the error page switches its
// language.
TEST_F(DelegateTest, StartUpWaitsInTheAgreementOverTheMainWindowAndTheErrorPageSwitchesToFrenchAndBack) {
    ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    ASSERT_TRUE(platform::async::runMainUntil([] { return viewer::guitests::windowManagerRunning(); }, 20s));
    platform::web::webkit::WebKitEngine::installAsFactory(true);
    std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    auto delegate = std::make_shared<AppDelegate>(environment(programAssemblies({"IStartAppUrlViewController"})));
    ui::Application::shared().setDelegate(delegate);
    auto windowManager = [this] { return provider->resolve<IQuorvelClientWindowManager>(); };
    auto clientOptionsShown = [] {
        auto options = window("ClientOptionWindow");
        return options && options->isVisible();
    };

    bool launched = false;
    platform::async::MainExecutor::shared().post([&] {
        // Whatever fails here, the session ends, so that start-up returns.
        struct EndSession {
            ~EndSession() {
                if (ui::Application::shared().isModalSessionRunning()) {
                    ui::Application::shared().stopModal();
                }
            }
        } end;
        auto main = window("NavigationWindow");
        auto agreement = window("EndUserAgreementWindow");
        ASSERT_TRUE(main && agreement);
        for (const auto &shown : {main, agreement}) {
            SCOPED_TRACE(shown->identifier());
            const auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / (shown->identifier() + ".png");
            EXPECT_TRUE(
                platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*shown, png); }, 20s));
        }
        auto start = std::dynamic_pointer_cast<StartAppUrlViewController>(windowManager()->getCurrentViewController());
        ASSERT_TRUE(start) << "the main window is on its start-URL page before the agreement comes";
        EXPECT_FALSE(launched);
        EXPECT_FALSE(measured(*log, "OnStartup")) << "the start-up step is still under way";

        // The user moves the main window aside (the agreement does not move) and clicks Client options on it.
        main->setFrameOrigin({0, main->frame().origin.y});
        auto *mainWidget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*main));
        viewer::guitests::ScreenPoint link;
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] {
                link = middleOf(*start->outlets().btnClientOptions);
                return viewer::guitests::showsAt(mainWidget, link.x, link.y);
            },
            20s))
            << "the link at " << link.x << "," << link.y << " lies in the open";
        // Twice, as the first click on a window that is not active may only activate it.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(clickReaching(GTK_WINDOW(mainWidget), link, 20s));
        }
        EXPECT_FALSE(clientOptionsShown()) << "the main window took a click behind the agreement";
        auto &checkbox = *agreement->contentView()->find<ui::Button>("checkboxClientLogging");
        ASSERT_EQ(checkbox.state(), ui::ControlState::on);
        ASSERT_TRUE(viewer::guitests::clickView(checkbox, 20s));
        // Off, so that the uploads Accept starts find them not allowed and reach nothing.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return checkbox.state() == ui::ControlState::off; }, 20s))
            << "the agreement stays active and takes the user's clicks";
        EXPECT_FALSE(launched);
        EXPECT_FALSE(log->contains(platform::logging::Level::info, "upload logs not allowed by customer"))
            << "the uploads wait for the agreement";

        ASSERT_TRUE(viewer::guitests::clickView(*agreement->contentView()->find<ui::Button>("acceptButton"), 20s));
        EXPECT_TRUE(platform::async::runMainUntil([&] { return !agreement->isVisible(); }, 20s)) << "Accept closes it";
    });
    delegate->applicationDidFinishLaunching();
    launched = true;
    EXPECT_TRUE(measured(*log, "\"OnStartup.success\"")) << "the start-up step ends with the agreement";
    EXPECT_EQ(platform::foundation::UserDefaults::standard()->boolean("EndUserAgreementAccepted"), true);
    EXPECT_EQ(platform::foundation::UserDefaults::standard()->boolean("ClientLogUploadEnabled"), false);
    EXPECT_TRUE(platform::async::runMainUntil(
        [&] { return log->contains(platform::logging::Level::info, "upload logs not allowed by customer"); }, 20s))
        << "the uploads start with Accept";
    EXPECT_FALSE(clientOptionsShown());
    auto start = std::dynamic_pointer_cast<StartAppUrlViewController>(windowManager()->getCurrentViewController());
    ASSERT_TRUE(start);
    ASSERT_TRUE(viewer::guitests::clickView(*start->outlets().btnClientOptions, 20s));
    EXPECT_TRUE(platform::async::runMainUntil(clientOptionsShown, 20s)) << "the same click once the agreement is gone";
    windowManager()->closeClientOptionWindow();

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
