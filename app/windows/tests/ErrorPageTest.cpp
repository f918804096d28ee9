/*
 * Checks the error page through a real navigation controller built by the window controller
 * factory. The fixture registers a start page, a portal page and the error page under their routes
 * before a test runs. A test then wraps an ErrorViewModel in a navigation parameter, navigates to
 * /error-page, and reads the page's outlets or presses its buttons. Results are read back from the
 * navigator, the shared log, the browser recorder that collects opened addresses, and the fake
 * client manager that collects language changes. The last tests go the other way and let a page
 * turn its own failure into a navigation to the error page.
 */
#include "app/interfaces/PortalErrorMapping.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/INavigationController.h"
#include "app/windows/IPortalApiErrorDetails.h"
#include "app/windows/NavigationController.h"
#include "app/windows/NavigationWindowController.h"

#include "app/windows/WindowControllerFactory.h"
#include "services/LanguageService.h"

#include "platform/foundation/Text.h"
#include "platform/ui/ImageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "support/Fixtures.h"
#include "support/RecordingPage.h"

namespace {

using namespace app;
using Level = platform::logging::Level;

class ErrorPageTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        // All eight factory arguments are null, so a test here must not reach a feature that needs
        // one of them.
        WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        windowController = factory.createNavigationWindowController();
        // The tests call Register on the concrete controller, so the interface pointer from the
        // window controller is cast down once here.
        navigator = std::dynamic_pointer_cast<NavigationController>(windowController->navigator());
        start = std::make_shared<testsupport::RecordingPage>("start", journal, browser.uiUtility());
        portal = std::make_shared<testsupport::RecordingPage>("portal", journal, browser.uiUtility());
        // The page shares the fixture's browser recorder, client manager and language service,
        // which lets a test observe what a button press did after the fact.
        page = std::make_shared<ErrorPageViewController>(nullptr, browser.uiUtility(), clientManager, languages);
        navigator->Register("/application-url", start);
        navigator->Register("/pre-session", portal);
        navigator->Register("/error-page", page);
    }

    // Builds a model whose title and description carry surrounding whitespace on purpose, so a
    // test that reads the labels also proves that the page trims them. Both codes are optional,
    // because an absent value and a blank one give different code lines.
    static std::shared_ptr<ErrorViewModel> model(
        std::optional<std::string> code,
        std::optional<std::string> status,
        ReturnAction action = ReturnAction::navigateHome) {
        auto m = std::make_shared<ErrorViewModel>("  Launch failed \n", "\tThe session could not start. ", action);
        m->setErrorCode(std::move(code));
        m->setStatusCode(std::move(status));
        return m;
    }
    // Hands the model over as a route parameter, the same path pages use, so each call runs the
    // page's full activation and not just a setter.
    void show(const std::shared_ptr<ErrorViewModel> &m) {
        navigator->navigateTo("/error-page", {ErrorPageNavParam{m}});
    }
    std::string text(const std::shared_ptr<platform::ui::TextField> &field) { return field->stringValue(); }

    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    // Its opened list holds the addresses in the order they were asked for, and clearing its
    // accept flag makes later openings be refused.
    testsupport::BrowserRecorder browser;
    std::shared_ptr<testsupport::FakeClientManager> clientManager = std::make_shared<testsupport::FakeClientManager>();
    std::shared_ptr<services::LanguageService> languages = std::make_shared<services::LanguageService>();
    std::shared_ptr<INavigationWindowController> windowController;
    std::shared_ptr<NavigationController> navigator;
    std::shared_ptr<testsupport::RecordingPage> start, portal;
    std::shared_ptr<ErrorPageViewController> page;
};

TEST_F(ErrorPageTest, ShowsTheModelWithItsCodeLine) {
    // Here line is the exact text expected in the code label, leading spaces included.
    struct Case {
        const char *name;
        std::optional<std::string> code;
        std::optional<std::string> status;
        const char *line;
    };
    // Each value that is present adds one space and its trimmed text. " E1 " and " 503\n" give "
    // E1" plus " 503", and a blank code before "500" still adds its own space, hence two spaces in
    // "  500". When nothing is left after trimming, as with " " and "\n", the whole line is empty.
    const Case cases[] = {
        {"no codes", std::nullopt, std::nullopt, ""},
        {"blank codes", " ", "\n", ""},
        {"both, trimmed", " E1 ", " 503\n", " E1 503"},
        {"blank code and a status", "  ", "500", "  500"},
        {"status only", std::nullopt, "404", " 404"},
        {"code only", "E7", std::nullopt, " E7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same page object serves every case, so each pass also proves that the new model
        // replaces the text of the one before.
        show(model(c.code, c.status));
        const auto &o = page->outlets();
        EXPECT_EQ(text(o.lblErrorTitle), "Launch failed");
        EXPECT_EQ(text(o.lblErrorDescription), "The session could not start.");
        EXPECT_EQ(text(o.lblErrorCode), c.line);
        // The accessibility label must match the visible text exactly, spaces included, and must
        // be renewed with each model.
        EXPECT_EQ(o.lblErrorCode->accessibilityLabel(), c.line);
        EXPECT_EQ(o.lblErrorTitle->accessibilityLabel(), "Launch failed");
    }
}

// The model's troubleshooting flag counts only when the model has a code. Both halves set the flag
// to false, so the code is the only difference between them.
TEST_F(ErrorPageTest, TroubleshootingFlagChangesOnlyWithACode) {
    auto withoutCodes = model(std::nullopt, std::nullopt);
    withoutCodes->setTroubleshootingEnabled(false);
    show(withoutCodes);
    EXPECT_TRUE(page->isTroubleshootEnabled()) << "a model without codes leaves the link as it was";
    page->onTroubleshootPressed();
    // The press opens exactly one address, which is the baseline for the size check at the end of
    // the test.
    EXPECT_EQ(*browser.opened, (std::vector<std::string>{K::troubleShootingUrl.data()}));

    auto withCode = model("E1", std::nullopt);
    withCode->setTroubleshootingEnabled(false);
    show(withCode);
    EXPECT_FALSE(page->isTroubleshootEnabled());
    page->onTroubleshootPressed();
    EXPECT_EQ(browser.opened->size(), 1u) << "a disabled link opens nothing";
}

TEST_F(ErrorPageTest, WithoutAModelTheLabelsStayAndTroubleshootingIsDisabled) {
    // Fills the labels first, so that the checks in the loop can tell kept text from labels that
    // were never set.
    show(model("E1", "500"));
    struct Case {
        const char *name;
        NavParams params;
    };
    // Three ways to arrive without a model: no parameter at all, a parameter of a type meant for
    // another page, and the right type holding a null pointer. All must end in the same warning
    // and the same page state.
    const Case cases[] = {
        {"no parameters", {}},
        {"another route's parameter", {PreSessionNavParam{"https://a.example"}}},
        {"an empty model", {ErrorPageNavParam{nullptr}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, otherwise the warning of an earlier case would satisfy the check.
        log->clear();
        navigator->navigateTo("/error-page", c.params);
        EXPECT_TRUE(log->contains(Level::warning, "Error Model is nil in ErrorPageController"));
        EXPECT_FALSE(page->isTroubleshootEnabled());
        EXPECT_EQ(text(page->outlets().lblErrorCode), " E1 500");
        EXPECT_EQ(text(page->outlets().lblErrorTitle), "Launch failed");
    }
}

TEST_F(ErrorPageTest, ReturnGoesHomeOrBack) {
    // Puts the portal page into the history, so that going back from the error page has somewhere
    // to lead.
    navigator->navigateTo("/pre-session", {});
    show(model(std::nullopt, std::nullopt, ReturnAction::navigateBack));
    page->onReturnPressed();
    EXPECT_EQ(navigator->getCurrentViewController(), portal);

    show(model(std::nullopt, std::nullopt, ReturnAction::navigateHome));
    // This half clicks the button itself instead of calling the handler, so it also covers the
    // link between the two.
    page->outlets().btnReturn->performClick();
    EXPECT_EQ(navigator->getCurrentViewController(), start);
    EXPECT_EQ(navigator->currentRoute(), "/application-url");
}

// The error page is the first page shown, so there is nothing to go back to, and the press must
// leave it in place instead of failing.
TEST_F(ErrorPageTest, ReturnBackWithAnEmptyHistoryDoesNothing) {
    show(model(std::nullopt, std::nullopt, ReturnAction::navigateBack));
    page->onReturnPressed();
    EXPECT_EQ(navigator->getCurrentViewController(), page);

    // A page never shown has no window controller: the button does nothing.
    ErrorPageViewController fresh(nullptr, browser.uiUtility(), clientManager, nullptr);
    fresh.onReturnPressed();
}

TEST_F(ErrorPageTest, PrivacyAndTermsOpenInTheBrowserAndRefusalsAreLogged) {
    show(model(std::nullopt, std::nullopt));
    page->outlets().btnPrivacy->performClick();
    page->outlets().btnTerms->performClick();
    // This has to be an ASSERT: the lines below read elements 0 and 1, and at() throws when the
    // list is shorter.
    ASSERT_EQ(browser.opened->size(), 2u);
    EXPECT_EQ(browser.opened->at(0), K::AppPrivacyLinkUrl()->absoluteString());
    EXPECT_EQ(browser.opened->at(1), K::AppTermsLinkUrl()->absoluteString());
    *browser.accept = false;
    // The browser now refuses. Each handler must log its own warning with the address it tried,
    // which is how a user's failed click can be traced.
    page->onTermsPressed();
    page->onTroubleshootPressed();
    EXPECT_TRUE(log->contains(Level::warning, "Could not launch url: " + K::AppTermsLinkUrl()->absoluteString()));
    EXPECT_TRUE(log->contains(
        Level::warning, std::string("Could not openned troubleshoot url: ") + K::troubleShootingUrl.data()));
}

// Visible texts are set again on each activation, while the accessibility label of the return
// button is set once when the view loads. After a change from English to French the title is
// French and the label still English.
TEST_F(ErrorPageTest, TextsFollowTheLanguageButAccessibilityKeepsTheLoadedOne) {
    show(model(std::nullopt, std::nullopt));
    const auto &o = page->outlets();
    // localizedString answers in the language in use at the time of the call, so this same
    // expression gives the English text here and the French one after the switch below.
    EXPECT_EQ(o.btnReturn->title(), TranslationLabels::localizedString("ReturnToConnect", "ReturnToConnect"));
    std::string englishAccessibility = o.btnReturn->accessibilityLabel();
    EXPECT_EQ(englishAccessibility, o.btnReturn->title());
    EXPECT_EQ(o.btnReturn->appearanceName(), "aqua");
    EXPECT_FALSE(o.imgGradientColorBg->isAccessibilityElement());

    // Captures whatever the language change prints to standard output, so that it does not mix
    // with the test report. Each capture must be ended by GetCapturedStdout before another one may
    // start.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(browser.uiUtility()->setCurrentLanguage("fr"));
    (void)testing::internal::GetCapturedStdout();
    show(model(std::nullopt, std::nullopt));
    EXPECT_EQ(o.btnReturn->title(), TranslationLabels::localizedString("ReturnToConnect", "ReturnToConnect"));
    // Guards the check above: if both languages had the same text, or the switch had no effect,
    // the comparison of titles would prove nothing.
    EXPECT_NE(o.btnReturn->title(), englishAccessibility);
    EXPECT_EQ(o.btnReturn->accessibilityLabel(), englishAccessibility);
}

// A change is reported as a pair of old and new name. Picking English twice and then French gives
// two reports, not three, because the repeated choice is dropped.
TEST_F(ErrorPageTest, ChoosingALanguageTellsTheClientManagerOnlyOnAChange) {
    show(model(std::nullopt, std::nullopt));
    auto popUp = page->outlets().languagePopUp;
    // Each item is a language the client manager finds by its name.
    std::vector<std::string> offered;
    for (const auto &item : popUp->items()) {
        offered.push_back(item->title);
        // The menu titles double as lookup keys, so a title that the language service cannot find
        // would make that item useless.
        EXPECT_NE(languages->getLanguageByName(item->title), nullptr) << item->title;
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"English", "French"}));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "English") << "the language in use";
    popUp->userSelect(0);
    popUp->userSelect(0);
    popUp->userSelect(1);
    // Index -1 leaves no item selected. The handler is then called by hand to show that an empty
    // selection adds no report.
    popUp->selectItem(-1);
    page->onLanguageChanged(*popUp);
    // The first pair has an empty old name although the pop-up already showed English: displaying
    // the current language had told the client manager nothing.
    EXPECT_EQ(
        clientManager->languageChanges,
        (std::vector<std::pair<std::string, std::string>>{{"", "English"}, {"English", "French"}}));
}

TEST_F(ErrorPageTest, ThePopUpShowsTheStoredLanguageWhenThePageLoads) {
    testing::internal::CaptureStdout();
    // The language must be switched before the page is first shown, because the pop-up takes its
    // selection when the view loads.
    ASSERT_TRUE(browser.uiUtility()->setCurrentLanguage("fr"));
    (void)testing::internal::GetCapturedStdout();
    show(model(std::nullopt, std::nullopt));
    EXPECT_EQ(page->outlets().languagePopUp->titleOfSelectedItem(), "French");
    EXPECT_TRUE(clientManager->languageChanges.empty()) << "showing it chooses nothing";
}

// An exception that also implements the portal details interface. It has both bases so that one
// object offers a what() text for the log and the status, method and message from which the page's
// model is built.
class PortalError final : public std::runtime_error, public IPortalApiErrorDetails {
public:
    PortalError() : std::runtime_error("portal said no") {}
    std::optional<int> httpStatusCode() const override { return 500; }
    std::optional<std::string> method() const override { return "launchUserSession"; }
    std::optional<std::string> errorMessage() const override { return "No capacity"; }
};

// Covers both kinds of failure a page can report: a plain exception, which gets the general
// application error texts, and one with portal details, whose title depends on those details.
TEST_F(ErrorPageTest, PagesNavigateToTheErrorPageWithTheModelOfTheirFailure) {
    navigator->navigateTo("/pre-session", {});
    portal->navigateToErrorPage(std::runtime_error("boom"));
    EXPECT_EQ(navigator->getCurrentViewController(), page);
    EXPECT_EQ(
        text(page->outlets().lblErrorTitle),
        TranslationLabels::localizedString("ApplicationError", "ApplicationError"));
    EXPECT_EQ(
        text(page->outlets().lblErrorDescription),
        TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured"));
    // With a plain exception the return button leads home, even though the portal page is in the
    // history.
    EXPECT_EQ(page->returnAction(), ReturnAction::navigateHome);
    EXPECT_TRUE(log->contains(Level::error, "Application error happened, navigating to error page. error: boom."));
    EXPECT_TRUE(log->containsPrefix(Level::info, "Navigating to ErrorPage (title: "));

    // Goes back to the portal page first, so that the second failure starts from the page that
    // reports it, as the first one did.
    navigator->navigateTo("/pre-session", {});
    portal->navigateToErrorPage(PortalError());
    // Built from the same three values that PortalError returns. Its title is trimmed before the
    // comparison because the page trims what it shows.
    auto expected = portalErrorViewModel(500, "launchUserSession", "No capacity");
    EXPECT_EQ(
        text(page->outlets().lblErrorTitle), platform::foundation::trimmingWhitespaceAndNewlines(expected->errorTitle));
    EXPECT_TRUE(log->contains(
        Level::error, "KalvorPortalApi error happened, navigating to error page. error: portal said no."));
}

// A second navigator knows only the start page. Showing the page there makes its later request go
// to that navigator, where /error-page has no route, and the resulting error must end in the log
// instead of reaching the caller.
TEST_F(ErrorPageTest, AFailedNavigationToTheErrorPageIsLoggedAndThePageStays) {
    WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    auto otherWindow = factory.createNavigationWindowController();
    auto otherNavigator = std::dynamic_pointer_cast<NavigationController>(otherWindow->navigator());
    otherNavigator->Register("/application-url", start);
    // The page has to be shown by this navigator before it reports the error, since its request
    // follows the window it is shown in.
    otherNavigator->navigateHome();
    start->navigateToErrorPage(model(std::nullopt, std::nullopt));
    EXPECT_EQ(otherNavigator->getCurrentViewController(), start);
    EXPECT_TRUE(log->contains(
        Level::error, "Navigation to error page failed: No registered navigation route found for: /error-page"));
}

} // namespace
