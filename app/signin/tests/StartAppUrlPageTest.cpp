/*
 * Puts text into the start-URL page's address field, triggers its change, Return or Connect
 * handlers, and reads back the button, the current page, the error models, the log and the URLs
 * the browser was given. Settings, session context and navigator are shared between page and test,
 * so a start URL saved by a test counts at the page's next check. Typing decides only whether
 * Connect is enabled, while pressing it judges the address again, and several tests press it
 * although it would be disabled.
 */
#include "support/SignInFixture.h"

#include "app/interfaces/TranslationMessages.h"
#include "app/signin/StartAppUrlViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace {

using platform::logging::Level;
using testsupport::errorMessage;
using testsupport::label;

// The start-URL page as the home page of the main window, before the portal page.
class StartAppUrlPageTest : public testsupport::SignInTest {
protected:
    static constexpr const char *stackUrl = "https://portal.us-west-2.quorvel.localhost/stack/sim";

    void SetUp() override {
        // The base SetUp must come first: it creates the navigator and puts a recording page on
        // this route, which the Register below replaces with the real page. The log is cleared
        // last, so messages of this first navigation are not counted.
        SignInTest::SetUp();
        startPage = makePage();
        navigator->Register("/application-url", startPage);
        navigator->navigateTo("/application-url", {});
        log->clear();
    }
    void TearDown() override {
        // The page is released before the base class resets the metrics and the host names that
        // were set up for it.
        startPage.reset();
        SignInTest::TearDown();
    }

    // The page shares the fixture's settings, so one made after a start URL was saved finds that
    // URL.
    std::shared_ptr<app::StartAppUrlViewController> makePage() {
        return std::make_shared<app::StartAppUrlViewController>(
            context, browser.uiUtility(), clientManager, nullptr, settings);
    }
    // Stands in for a keystroke: the change handler is called by hand, and it is what brings
    // Connect and its tooltip in line with the new text.
    void type(const std::string &text) {
        startPage->outlets().txtAppUrl->setStringValue(text);
        startPage->controlTextDidChange();
    }
    [[nodiscard]] bool connectEnabled() const { return startPage->outlets().btnConnect->isEnabled(); }
    [[nodiscard]] std::string toolTip() const { return startPage->outlets().btnConnect->toolTip(); }

    std::shared_ptr<app::StartAppUrlViewController> startPage;
};

TEST_F(StartAppUrlPageTest, TheSavedStartUrlIsFilledInWhenItIsAUrl) {
    struct Case {
        std::optional<std::string> saved;
        std::string field;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {"https://idp.example.org/start", "https://idp.example.org/start"},
        {"no url at all", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved.value_or("<none>"));
        // Settings last from one case to the next, so the case with nothing saved has to stay
        // first.
        if (c.saved) {
            settings->setSavedStartUrl(*c.saved);
        }
        // Each case needs its own page, made after the setting is saved, because the field is
        // filled from the settings while a page and its view are set up.
        auto page = makePage();
        (void)page->view();
        EXPECT_EQ(page->outlets().txtAppUrl->stringValue(), c.field);
        EXPECT_EQ(page->outlets().btnConnect->isEnabled(), !c.field.empty());
    }
}

TEST_F(StartAppUrlPageTest, ConnectIsAllowedForPortalAddressesAndTheSavedStartUrl) {
    // The host is saved in mixed case on purpose: the lower-case address typed below must still
    // count as the saved one.
    settings->setSavedStartUrl("https://IdP.example.org/start");
    const std::string userpools = app::TranslationMessages::localizedString(
        "ConnectButtonDisableForUserpoolMessage", "ConnectButtonDisableForUserpoolMessage");
    struct Case {
        std::string typed;
        bool allowed;
        bool userpoolTip;
    };
    // Spaces around a good address keep Connect disabled, although a press trims them. A portal
    // host alone is not enough either: its userpools path is refused, and that is the one refusal
    // that explains itself in the tooltip. Outside the portal host only the saved URL passes, so
    // /start is allowed and /other is not.
    const std::vector<Case> cases = {
        {stackUrl, true, false},
        {"https://PORTAL.us-west-2.quorvel.localhost/stack/sim?x=1", true, false},
        {std::string(" ") + stackUrl + " ", false, false},
        {"https://portal.us-west-2.quorvel.localhost/userpools#/signin", false, true},
        {"https://idp.example.org/start", true, false},
        {"https://idp.example.org/other", false, false},
        {"http://portal.us-west-2.quorvel.localhost/stack/sim", false, false},
        {"https://api.us-west-2.quorvel.localhost/", false, false},
        {"not a url", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(connectEnabled(), c.allowed);
        EXPECT_EQ(toolTip(), c.userpoolTip ? userpools : "");
    }
    // Equality with the saved text is not enough; it must also be a URL.
    settings->setSavedStartUrl("saved, but no url");
    type("saved, but no url");
    EXPECT_FALSE(connectEnabled());
}

TEST_F(StartAppUrlPageTest, ConnectOpensThePortalPageWithTheTrimmedAddress) {
    // Any value will do here; it only has to be present so that its absence after the press proves
    // the reset.
    context->setApplicationClickTimeInUtc(1.0);
    // The padding would leave the button disabled, so the handler is called directly to reach the
    // trimming.
    type(std::string("  ") + stackUrl + "\n");
    startPage->onConnectPressed();
    EXPECT_FALSE(context->applicationClickTimeInUtc()) << "the session context is reset first";
    EXPECT_EQ(navigator->getCurrentViewController(), portalPage);
    ASSERT_FALSE(web->requests.empty());
    EXPECT_EQ(web->requests.back().url, stackUrl);
    EXPECT_TRUE(browser.opened->empty());
}

TEST_F(StartAppUrlPageTest, ConnectWithAnythingElseStaysOrFails) {
    settings->setSavedStartUrl("http://idp.example.org/start");
    struct Case {
        std::string typed;
        std::vector<std::string> errors;
        const char *warning;
    };
    // Blank text and a well-formed but unknown address end silently. Text that is no URL brings up
    // the error page and a warning. The last case matches the saved URL apart from the host's
    // case, but being http it is not launched, and only a warning tells of it.
    const std::vector<Case> cases = {
        {"   ", {}, nullptr},
        {"not a url",
         {label("ValidationError") + " / " + errorMessage("InvalidApplicationStartUrl")},
         "provide application start url: not a url is invalid"},
        {"https://idp.example.org/other", {}, nullptr},
        {"http://IDP.example.org/start", {}, "Could not launch url: http://IDP.example.org/start"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Models, log, click time and current page all carry over between cases; the invalid
        // address, for one, leaves the error page showing, so the start page is navigated to
        // again.
        errorPage->models.clear();
        log->clear();
        context->setApplicationClickTimeInUtc(1.0);
        navigator->navigateTo("/application-url", {});
        type(c.typed);
        startPage->onConnectPressed();
        EXPECT_FALSE(context->applicationClickTimeInUtc());
        EXPECT_EQ(errorPages(), c.errors);
        EXPECT_EQ(log->messages(Level::warning).size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_TRUE(logged(Level::warning, c.warning));
        }
        EXPECT_TRUE(browser.opened->empty());
        if (c.errors.empty()) {
            EXPECT_EQ(navigator->getCurrentViewController(), startPage);
        }
    }
}

TEST_F(StartAppUrlPageTest, ANavigationToThePortalPageThatFailsShowsTheNavigationError) {
    // This controller has no portal route but registers the fixture's own error page, so the
    // failure still arrives in errorPages().
    auto failing = errorPageOnlyWindowController();
    startPage->setWindowController(failing);
    type(stackUrl);
    startPage->onConnectPressed();
    EXPECT_EQ(
        errorPages(),
        (std::vector<std::string>{label("NavigationError") + " / " + errorMessage("UnexpectedErrorOccured")}));
    // Only the prefix is compared, since the text of the thrown error follows it.
    EXPECT_TRUE(log->containsPrefix(Level::error, "Cannot navigate to pre-session page. error: "));
    EXPECT_TRUE(web->requests.empty()) << "the portal page was never reached";
}

TEST_F(StartAppUrlPageTest, TheSavedStartUrlOutsideThePortalOpensInTheBrowser) {
    settings->setSavedStartUrl("https://idp.example.org/start");
    type("https://IDP.example.org/start");
    // The host's case is ignored for the match, yet the browser gets the address exactly as typed.
    startPage->insertNewline();
    EXPECT_EQ(*browser.opened, (std::vector<std::string>{"https://IDP.example.org/start"}));
    EXPECT_EQ(navigator->getCurrentViewController(), startPage);
}

TEST_F(StartAppUrlPageTest, ReturnConnectsOnlyWhenConnectIsAllowed) {
    type("");
    startPage->insertNewline();
    type("https://portal.us-west-2.quorvel.localhost/userpools#/signin");
    startPage->insertNewline();
    EXPECT_EQ(navigator->getCurrentViewController(), startPage);
    type(stackUrl);
    // Sends the field's own action instead of calling insertNewline(), so this second way to
    // Connect is covered too.
    startPage->outlets().txtAppUrl->sendAction();
    EXPECT_EQ(navigator->getCurrentViewController(), portalPage);
}

TEST_F(StartAppUrlPageTest, ANewSavedStartUrlReplacesTheOldOneOrAnEmptyField) {
    struct Case {
        std::string field;
        std::string oldUrl;
        std::string after;
    };
    // Both sides are trimmed before they are compared, so " A " equals "A" and "A" equals " A\n".
    // A field holding something else, such as "B", is the user's own input and is kept, while a
    // blank one is always filled.
    const std::vector<Case> cases = {
        {" A ", "A", "N"},
        {"A", " A\n", "N"},
        {"B", "A", "B"},
        {"", "A", "N"},
        {" \t", "A", "N"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("[" + c.field + "]");
        startPage->outlets().txtAppUrl->setStringValue(c.field);
        startPage->outlets().btnConnect->setEnabled(false);
        startPage->updateStartUrl(c.oldUrl, "N");
        EXPECT_EQ(startPage->outlets().txtAppUrl->stringValue(), c.after);
        EXPECT_FALSE(connectEnabled()) << "Connect is left as it was";
    }
}

TEST_F(StartAppUrlPageTest, TextsAndAccessibilityLabelsComeFromTheTables) {
    // Navigates once more because SetUp cleared the log, and the last check needs the message of a
    // navigation.
    navigator->navigateTo("/application-url", {});
    const auto &o = startPage->outlets();
    EXPECT_EQ(o.btnConnect->title(), label("Connect"));
    EXPECT_EQ(o.btnConnect->accessibilityLabel(), label("Connect"));
    EXPECT_EQ(o.txtAppUrl->placeholder(), label("ApplicationPortalURLPlaceHolder"));
    EXPECT_EQ(o.btnTazu->accessibilityLabel(), label("TAZU"));
    EXPECT_FALSE(o.imgGradientColorBg->isAccessibilityElement());
    // The English table's own texts: a key the tables lack would show as itself.
    EXPECT_EQ(o.btnConnect->title(), "Connect");
    EXPECT_EQ(o.txtAppUrl->placeholder(), "https://portal.example.com");
    EXPECT_EQ(o.btnTazu->accessibilityLabel(), "Quorvel");
    EXPECT_TRUE(logged(Level::debug, "StartAppUrl View onNavigatedTo: (800"));
}

} // namespace
