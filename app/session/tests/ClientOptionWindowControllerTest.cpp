// The client options window over the real session service, with the client manager as its delegate.

#include "support/ClientManagerFixture.h"

#include "app/session/ClientOptionWindowController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace app::clientoptionwindowcontrollertest {

using namespace app::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;

// The value every test starts from. The table below puts it back for each row and expects it as
// the old URL in the page's update.
constexpr const char *kSaved = "https://old.example/start";
// The exact log entry that records a missing dependency, so count(kMissing) tells how often one
// was noticed.
constexpr const char *kMissing = "error ClientOptionDependencyMissing";

// Builds the window's controller over the parent fixture's settings, session service and client
// manager. The settings and the start page write to one call log, so a test can compare the order
// of storing a URL and announcing it.
class ClientOptionsTest : public ClientManagerTest {
protected:
    void SetUp() override {
        ClientManagerTest::SetUp();
        settings->startUrl = kSaved;
        settings->logUpload = true;
        windows->currentPage = std::make_shared<FakeStartUrlPage>(calls);
    }

    std::shared_ptr<ClientOptionWindowController> make(
        std::shared_ptr<services::IQuorvelClientIdProvider> ids,
        std::shared_ptr<services::IQuorvelSettingsService> store,
        std::shared_ptr<services::IQuorvelSessionService> session,
        std::shared_ptr<IClientOptionWindowDelegate> delegate) {
        // The cast is not checked at run time and holds as long as create() builds this very
        // class. The collaborators may be null, which the last test relies on.
        return std::static_pointer_cast<ClientOptionWindowController>(ClientOptionWindowController::create(
            std::move(ids), std::move(store), std::move(session), std::move(delegate))); // as the factory makes it
    }
    std::shared_ptr<ClientOptionWindowController> make() {
        return make(std::make_shared<FixedClientId>(), settings, sessionService, manager);
    }

    // Types |text| into the startup URL field and leaves it.
    static void type(ClientOptionWindowController &controller, const std::string &text) {
        // A failed ASSERT leaves this helper but not the calling test, and it compiles here
        // because the helper returns void.
        ASSERT_TRUE(controller.outlets().txtStartupURL->userType(text));
        controller.outlets().txtStartupURL->userEndEditing();
    }
    // Another window takes the key status.
    void clickOutside() {
        // Bringing the other window to the front takes the key status from the options window,
        // which triggers its save and close. Ordering it out again lets the next row begin without
        // a second window on screen.
        other->makeKeyAndOrderFront();
        other->orderOut();
    }

    std::shared_ptr<ui::Window> other = std::make_shared<ui::Window>();
};

TEST_F(ClientOptionsTest, TheWindowShowsTheClientIdTheUploadSwitchAndTheSavedUrl) {
    auto controller = make();
    controller->showOptionsWindow();
    auto window = controller->window();
    // The key status matters beyond looks, because losing it is what later saves the URL.
    ASSERT_TRUE(window && window->isVisible() && window->isKeyWindow());
    EXPECT_TRUE(window->isMovable());
    const auto &o = controller->outlets();
    EXPECT_EQ(o.lblClientIdTextField->stringValue(), "00000000-0000-0000-0000-00000000c1d0");
    EXPECT_EQ(o.lblClientIdTextField->accessibilityLabel(), o.lblClientIdTitle->stringValue());
    EXPECT_EQ(o.clientLoggingSwitch->state(), ui::ControlState::on);
    EXPECT_EQ(o.clientLoggingSwitch->accessibilityLabel(), "Automatic log uploader switch");
    EXPECT_EQ(o.btnCloseButton->accessibilityLabel(), "Close the client option window button");
    EXPECT_EQ(o.lblSettingsTitle->accessibilityLabel(), o.lblSettingsTitle->stringValue());
    EXPECT_EQ(o.txtStartupURL->stringValue(), kSaved);
    EXPECT_EQ(o.lblStartupUrlMessage->stringValue(), "");

    // The switch stores both positions.
    o.clientLoggingSwitch->performClick();
    o.clientLoggingSwitch->performClick();
    // SetUp turned the upload on, so the first click stores false and the second true. The list
    // holds nothing else, so showing the window stored nothing.
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "settings.setClientLogUploadEnabled(false)", "settings.setClientLogUploadEnabled(true)"}));
    EXPECT_TRUE(log->records->contains(Level::info, "LogUpload has been disabled by user in Client options window"));
    EXPECT_TRUE(log->records->contains(Level::info, "LogUpload has been enabled by user in Client options window"));

    // Shown again, the field and the message come from the saved value; the identifier and switch are not re-read.
    type(*controller, "https://typed.example/");
    controller->closeOptionsWindow();
    EXPECT_FALSE(window->isVisible());
    // Changed after the close, because closing may itself save the typed URL and would then
    // overwrite this value. What the field shows next can come from neither the typed text nor the
    // first load.
    settings->startUrl = "https://elsewhere.example/";
    settings->logUpload = false;
    controller->showOptionsWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(o.txtStartupURL->stringValue(), "https://elsewhere.example/");
    EXPECT_EQ(o.lblStartupUrlMessage->stringValue(), "");
    // The stored setting is false by now, yet the switch stays on, since it was filled at the
    // first load.
    EXPECT_EQ(o.clientLoggingSwitch->state(), ui::ControlState::on);
}

TEST_F(ClientOptionsTest, TheStartupUrlIsCheckedWhenEditedAndSavedWhenTheWindowLosesKey) {
    struct Case {
        const char *name;
        const char *typed;
        const char *wantMessage;
        bool wantRed;
        std::optional<std::string> wantSaved; // none: nothing stored, nobody told
    };
    const Case cases[] = {
        {"empty", "", "Startup URL applied successfully", false, ""},
        {"not a URL", "not a url", "URL is not valid", true, std::nullopt},
        {"a portal URL with blanks",
         "  https://portal.us-west-2.quorvel.example/app \n",
         "Quorvel URLs are not allowed",
         true,
         std::nullopt},
        {"another URL",
         " https://intranet.example/start ",
         "Startup URL applied successfully",
         false,
         "https://intranet.example/start"},
        {"the saved URL with blanks",
         " https://old.example/start",
         "Startup URL applied successfully",
         false,
         std::nullopt},
    };
    // One controller serves all the rows, so each showing has to replace the text and message that
    // the row before left behind.
    auto controller = make();
    const auto &o = controller->outlets();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that save leave another URL in the settings; without this reset the "old" URL
        // expected further down would depend on the order of the rows.
        settings->startUrl = kSaved;
        controller->showOptionsWindow();
        // Emptied after the window is shown, so that what follows is due to the typing alone.
        calls->clear();
        type(*controller, c.typed);
        EXPECT_EQ(o.lblStartupUrlMessage->stringValue(), c.wantMessage);
        EXPECT_EQ(o.lblStartupUrlMessage->accessibilityLabel(), c.wantMessage);
        EXPECT_EQ(o.lblStartupUrlMessage->textColor(), c.wantRed ? ui::Color::systemRed() : ui::Color::systemGreen());
        EXPECT_TRUE(calls->calls().empty()) << "checking stores nothing";

        clickOutside();
        EXPECT_FALSE(controller->window()->isVisible());
        std::vector<std::string> want;
        if (c.wantSaved) {
            // The new URL is stored before the start page hears of it. The page still gets the old
            // one, so the old value must be read before the store replaces it.
            want = {
                "settings.setSavedStartUrl(" + *c.wantSaved + ")",
                "startPage.updateStartUrl(" + std::string(kSaved) + ", " + *c.wantSaved + ")"};
        }
        EXPECT_EQ(calls->calls(), want);
    }
    EXPECT_TRUE(log->records->contains(Level::warning, "Quorvel url cannot be set as StartupUrl"));
}

TEST_F(ClientOptionsTest, EachMissingCollaboratorIsLoggedAndCounted) {
    // Without the client id or the settings the window closes itself at its load, and stays closed.
    struct Closing {
        const char *name;
        bool ids;
        bool store;
        const char *wantLog;
    };
    // Each row takes away one collaborator and leaves the rest in place, so the expected log text
    // can be blamed on that one.
    const Closing closing[] = {
        {"client ids",
         false,
         true,
         "clientIdProvider is nil for the Client Option Window Controller, client Id won't be available, closing the "
         "window"},
        {"settings",
         true,
         false,
         "settingsService is nil for the Client Option Window Controller, isLogUploadEnabledKey won't be reachable, "
         "closing the window"},
    };
    for (const auto &c : closing) {
        SCOPED_TRACE(c.name);
        calls->clear();
        auto controller = make(
            c.ids ? std::make_shared<FixedClientId>() : nullptr, c.store ? settings : nullptr, sessionService, manager);
        // The window is loaded on this first showing, finds its collaborator missing and closes
        // itself; the window object exists afterwards but is not visible.
        controller->showOptionsWindow();
        ASSERT_TRUE(controller->window());
        EXPECT_FALSE(controller->window()->isVisible());
        controller->showOptionsWindow();
        EXPECT_FALSE(controller->window()->isVisible()) << "not brought back";
        EXPECT_TRUE(log->records->contains(Level::error, c.wantLog));
        // A lower bound, not an exact count, so the check does not depend on how many steps notice
        // the same gap.
        EXPECT_GE(calls->count(kMissing), 2);
        EXPECT_EQ(settings->startUrl, kSaved) << "the field it never showed is not saved over it";
    }

    // Without the session service portal URLs are not refused; without a delegate nobody is told.
    auto controller = make(std::make_shared<FixedClientId>(), settings, nullptr, nullptr);
    controller->showOptionsWindow();
    calls->clear();
    type(*controller, "https://portal.us-west-2.quorvel.example/app");
    EXPECT_EQ(controller->outlets().lblStartupUrlMessage->stringValue(), "Startup URL applied successfully");
    controller->outlets().btnCloseButton->performClick();
    EXPECT_FALSE(controller->window()->isVisible());
    // The exact list shows the store without a page update, although a start page is current: the
    // update travels through the delegate, which is null here.
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{"settings.setSavedStartUrl(https://portal.us-west-2.quorvel.example/app)"}));
    EXPECT_TRUE(log->records->contains(Level::info, "Client Option close button pressed"));

    // Settings taken away after the load: editing and saving only count; the switch closes the window.
    controller->showOptionsWindow();
    calls->clear();
    // The window is already loaded, so swapping the collaborators does not repeat the check that
    // closes it at load. That is why it is still visible after the edit and the save below.
    controller->configure(std::make_shared<FixedClientId>(), nullptr, sessionService, manager);
    type(*controller, "https://other.example/");
    controller->saveStartUpUrl();
    EXPECT_TRUE(controller->window()->isVisible());
    // One count for the edit and one for the direct save.
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{kMissing, kMissing}));
    EXPECT_TRUE(log->records->contains(Level::error, "StartupUrl cannot be saved since settingsService is nil"));
    controller->outlets().clientLoggingSwitch->performClick();
    EXPECT_FALSE(controller->window()->isVisible());
    // Two counts from before plus two from this click make four.
    EXPECT_EQ(calls->count(kMissing), 4) << "the switch, then the save before closing";
}

} // namespace app::clientoptionwindowcontrollertest
