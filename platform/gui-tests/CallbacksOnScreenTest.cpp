/*
 * Proves on real GTK and WebKit widgets that an exception thrown by application code inside a
 * toolkit callback is caught and logged, and that the program carries on. The fixture installs the
 * back end and swaps in a recording logger; a test then provokes a callback that throws, goes on
 * using the widget, and looks up the error lines for that callback by their prefix. Native signals
 * run synchronously, whereas page loads and snapshots need the main loop to be run until their
 * results arrive.
 */
#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/WebNavigationDelegate.h"
#include "platform/web/WebView.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace web = platform::web;
using Level = platform::logging::Level;

// A platform error whose description() is expected in the log line, whereas the standard
// exceptions below are expected to show their what() text.
class PortalDown final : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "the portal is down"; }
};

// Shown windows on the GTK back end, every record of the default logger kept.
class CallbacksOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test touches widgets
        // without a display.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        platform::logging::LoggingSystem::setDefaultLogger(platform::logging::Logger("gui", log));
    }
    void TearDown() override {
        // The application and the logging system are process-wide, so both are reset or the next
        // test would inherit this one's windows and logger.
        ui::Application::shared().resetForTesting();
        platform::logging::LoggingSystem::resetForTesting();
    }

    // The error lines that name |callback|.
    [[nodiscard]] std::vector<std::string> failuresOf(const std::string &callback) const {
        std::vector<std::string> out;
        for (const auto &message : log->messages(Level::error)) {
            // rfind with position 0 can match at the start only, which makes this a prefix test.
            // Whole lines are returned, so comparing with a one-element list checks both the text
            // and that it was logged once.
            if (message.rfind(callback + " threw: ", 0) == 0) {
                out.push_back(message);
            }
        }
        return out;
    }

    testsupport::TempHome home;
    // Shared with the default logger, so the fixture can read what was logged. GoogleTest builds a
    // new fixture for each test, so the record starts empty.
    std::shared_ptr<testsupport::RecordingHandler> log = std::make_shared<testsupport::RecordingHandler>();
};

// Throws where a yes or no is expected, so the close request gets no decision at all.
class RefusingDelegate final : public ui::WindowDelegate {
public:
    bool windowShouldClose(ui::Window &) override { throw std::runtime_error("the delegate broke"); }
};

TEST_F(CallbacksOnScreenTest, ThrowingHandlersBehindGtkSignalsAreLoggedOnceAndTheProgramGoesOn) {
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 200}}, ui::windowStyleTitled | ui::windowStyleClosable);
    auto button = ui::Button::push("Sign in", ui::Rect{{20, 20}, {120, 32}});
    int clicks = 0;
    button->setAction([&](ui::Control &) {
        // The count rises before the throw, so the failed first click is counted too and two
        // clicks give 2.
        if (++clicks == 1) {
            throw PortalDown();
        }
    });
    window->contentView()->addSubview(button);
    auto delegate = std::make_shared<RefusingDelegate>();
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    // Fetched after the window is shown; the null check below guards the signals emitted on it.
    auto *push = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*button));
    ASSERT_NE(push, nullptr);

    // Emission runs the handlers before returning, so the results can be checked without running
    // the main loop. An exception must not travel through GLib's C frames, which is why it has to
    // be caught inside the handler.
    g_signal_emit_by_name(push, "clicked");
    g_signal_emit_by_name(push, "clicked");
    EXPECT_EQ(clicks, 2) << "the second click reaches the action after the first one threw";
    EXPECT_EQ(
        failuresOf("The GTK clicked handler of a button"),
        (std::vector<std::string>{"The GTK clicked handler of a button threw: the portal is down"}));

    // The window manager's close button: the delegate throws, so the model decided nothing and the window stays.
    gtk_window_close(GTK_WINDOW(ui::gtk::GtkBackend::nativeWindow(*window)));
    // The model and the native window are checked separately, since one could close while the
    // other stays open.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(ui::gtk::GtkBackend::nativeWindow(*window))));
    EXPECT_EQ(
        failuresOf("The GTK close-request handler of a window"),
        (std::vector<std::string>{"The GTK close-request handler of a window threw: the delegate broke"}));
}

// Throws at the first navigation question without answering it, and keeps what happens next.
class ThrowingPolicy final : public web::WebNavigationDelegate {
public:
    int questions = 0;
    std::vector<std::string> finished;
    void decidePolicyFor(
        web::WebView &,
        const web::NavigationAction &,
        std::function<void(web::NavigationActionPolicy)> handler) override {
        // Throws before handler is called, leaving the first question unanswered; later ones are
        // allowed.
        if (++questions == 1) {
            throw std::runtime_error("no policy today");
        }
        handler(web::NavigationActionPolicy::allow);
    }
    void didFinish(web::WebView &, const std::string &url) override { finished.push_back(url); }
};

TEST_F(CallbacksOnScreenTest, ThrowingScriptMessageAndPolicyHandlersAreLoggedOnceAndThePageGoesOn) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {400, 300}});
    auto view = std::make_shared<web::WebView>(
        ui::Rect{{0, 0}, {400, 300}}, std::make_unique<web::webkit::WebKitEngine>(std::nullopt));
    window->contentView()->addSubview(view);
    std::vector<std::string> messages;
    view->addScriptMessageHandler("native", [&](const web::ScriptMessage &message) {
        // Stored before the throw, so the first message still counts towards the two awaited
        // below. The body arrives as JSON, which is why the expected texts carry their own
        // quotation marks.
        messages.push_back(message.bodyJson);
        if (messages.size() == 1) {
            throw PortalDown();
        }
    });
    auto policy = std::make_shared<ThrowingPolicy>();
    view->setNavigationDelegate(policy);
    window->makeKeyAndOrderFront();

    view->loadHtmlString(
        "<html><body><script>"
        "window.webkit.messageHandlers.native.postMessage('first');"
        "window.webkit.messageHandlers.native.postMessage('second');"
        "</script></body></html>",
        "https://portal.quorvel.example/");
    // Messages and the end of the load arrive separately, so both are awaited. A false result
    // means that 60 seconds passed, and the counts printed then tell which part is lacking.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return messages.size() == 2 && !policy->finished.empty(); }, 60s))
        << messages.size() << " messages, " << policy->questions << " policy questions";
    EXPECT_EQ(messages, (std::vector<std::string>{"\"first\"", "\"second\""}));
    EXPECT_EQ(policy->finished.front(), "https://portal.quorvel.example/")
        << "the unanswered question got WebKit's own answer: use";
    EXPECT_EQ(
        failuresOf("The WebKit script-message handler"),
        (std::vector<std::string>{"The WebKit script-message handler threw: the portal is down"}));
    EXPECT_EQ(
        failuresOf("The WebKit navigation policy handler"),
        (std::vector<std::string>{"The WebKit navigation policy handler threw: no policy today"}));
}

TEST_F(CallbacksOnScreenTest, SnapshotOfAPageThatIsNotShownReportsWhyToTheCaller) {
    web::webkit::WebKitEngine engine(std::nullopt);
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. With a single optional, "no answer yet" and "finished without error" would look the
    // same.
    std::optional<std::optional<web::WebError>> answer;
    // The engine belongs to no view or window here, so there is no shown page to capture.
    engine.saveSnapshot(
        home.root() / "never.png", [&](std::optional<web::WebError> error) { answer = std::move(error); });
    ASSERT_TRUE(platform::async::runMainUntil([&] { return answer.has_value(); }, 30s));
    // Must be a fatal check, because the lines below dereference the inner optional.
    ASSERT_TRUE(*answer) << "no snapshot without a shown page";
    EXPECT_EQ((*answer)->domain(), "WebKitSnapshotError");
    EXPECT_FALSE((*answer)->description().empty()) << "WebKit's own message";
    EXPECT_FALSE(std::filesystem::exists(home.root() / "never.png"));
}

} // namespace
