/*
 * Checks the navigation controller and the main window that hosts its pages. Recording pages write
 * each call they receive into one shared journal, so a test can compare the exact order in which
 * pages are left, given a language and entered. Navigation looks up a page by its cleaned-up
 * route, puts it into the window and remembers the page it left, while the route as given decides
 * whether the window may be closed and the application quit. The later tests work on the window
 * itself: closing, hiding, resizing, dragging and outliving its controller.
 */
#include "app/interfaces/NavigationError.h"
#include "app/windows/INavigationController.h"
#include "app/windows/NavigationController.h"
#include "app/windows/NavigationWindowController.h"
#include "app/windows/WindowControllerFactory.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include "support/Fixtures.h"
#include "support/RecordingPage.h"

namespace {

using namespace app;
using testsupport::RecordingPage;
using Level = platform::logging::Level;

class NavigationTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Cast to the concrete class because the tests also use its window state, such as
        // getContentSize and isApplicationTerminating, and hold weak pointers to it.
        windowController =
            std::dynamic_pointer_cast<NavigationWindowController>(factory.createNavigationWindowController());
        navigator = std::dynamic_pointer_cast<NavigationController>(windowController->navigator());
        start = std::make_shared<RecordingPage>("start", journal);
        portal = std::make_shared<RecordingPage>("portal", journal);
        error = std::make_shared<RecordingPage>("error", journal);
        navigator->Register("/application-url", start);
        navigator->Register("/pre-session", portal);
        // Registered with spaces, a line break and capitals on purpose: the tests reach this page
        // as /error-page, which works only if registration cleans up the route too.
        navigator->Register("  /ERROR-page \n", error);
        // Drops whatever the setup logged, so that checks on the log see only what the test itself
        // caused.
        log->clear();
    }

    // One journal for all three pages, since separate ones could not show the order of calls
    // between pages.
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<NavigationWindowController> windowController;
    std::shared_ptr<NavigationController> navigator;
    std::shared_ptr<RecordingPage> start, portal, error;
};

// Follows one step forward and one back. The old page is left before the new one is entered, and
// going back enters the earlier page with the parameters it was last given, which the navigator
// therefore has to keep.
TEST_F(NavigationTest, NavigatesByRouteWithParametersAndGoesBackWithTheParametersLastGiven) {
    navigator->navigateTo("/application-url", {PreSessionNavParam{"https://a.example"}});
    navigator->navigateTo("/pre-session", {AppLauncherNavParam{true}});
    // The base applies the current language on every activation, before the page's own handling.
    EXPECT_EQ(
        *journal,
        (std::vector<std::string>{
            "start.lang(en)",
            "start.to(url=https://a.example;)",
            "start.from",
            "portal.lang(en)",
            "portal.to(reconnect;)"}));
    EXPECT_EQ(navigator->getCurrentViewController(), portal);
    EXPECT_EQ(windowController->window()->contentViewController(), portal) << "the page is in the main window";
    EXPECT_FALSE(windowController->window()->isCloseButtonEnabled());

    journal->clear();
    // Going back uses up the history entry and adds none, so a second call finds nothing and
    // returns false. There is no step forward again.
    EXPECT_TRUE(navigator->navigateBack());
    EXPECT_EQ(
        *journal, (std::vector<std::string>{"portal.from", "start.lang(en)", "start.to(url=https://a.example;)"}));
    EXPECT_EQ(navigator->getCurrentViewController(), start);
    // The current route can therefore differ from the page on screen. Code that reads it after
    // going back gets the route of the page just left.
    EXPECT_EQ(navigator->currentRoute(), "/pre-session") << "going back keeps the route of the last navigateTo";
    EXPECT_FALSE(navigator->canQuitApplication());
    EXPECT_FALSE(windowController->window()->isCloseButtonEnabled()) << "and the close button state";
    EXPECT_TRUE(navigator->visitedViewControllers().empty()) << "the page left by going back is not remembered";

    journal->clear();
    EXPECT_FALSE(navigator->navigateBack());
    EXPECT_TRUE(journal->empty()) << "an empty history calls nothing";
}

// Finding a page ignores case, surrounding whitespace and anything from the question mark on. The
// quit check compares the raw text, so "/APPLICATION-URL" shows the start page but does not allow
// quitting.
TEST_F(NavigationTest, RoutesAreNormalizedForTheTableButTheQuitCheckIsExact) {
    const struct {
        const char *route;
        const char *page;
        bool canQuit;
    } cases[] = {
        {"/application-url", "start", true},
        {"/APPLICATION-URL", "start", false},
        {"/application-url?x=1", "start", false},
        {" /pre-session\t", "portal", false},
        {"/error-page", "error", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        journal->clear();
        navigator->navigateTo(c.route, {});
        // This has to be an ASSERT, because calling back() on an empty vector in the next line is
        // undefined.
        ASSERT_FALSE(journal->empty());
        // The last journal entry names the page that was entered: "start.to()" up to the dot gives
        // "start".
        EXPECT_EQ(journal->back().substr(0, journal->back().find('.')), c.page);
        EXPECT_EQ(navigator->canQuitApplication(), c.canQuit);
        EXPECT_EQ(windowController->window()->isCloseButtonEnabled(), c.canQuit);
        EXPECT_EQ(navigator->currentRoute(), c.route) << "kept exactly as given";
    }
}

// The lookup comes before any change, so a failed navigation leaves page, route and history
// untouched and no page hears of it.
TEST_F(NavigationTest, UnknownAndInvalidRoutesFailAndChangeNothing) {
    navigator->navigateTo("/application-url", {});
    journal->clear();
    try {
        navigator->navigateTo("/app-launcher", {});
        FAIL() << "no error";
    } catch (const NavigationError &e) {
        EXPECT_EQ(e.errorCase(), NavigationError::Case::notRegisteredRoute);
        EXPECT_EQ(e.description(), "No registered navigation route found for: /app-launcher");
    }
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(navigator->getCurrentViewController(), start);
    EXPECT_EQ(navigator->currentRoute(), "/application-url");
    EXPECT_TRUE(navigator->visitedViewControllers().empty());

    // Nothing remains of these routes once whitespace and the query part are removed, which is
    // what makes them invalid. The error text still quotes the route as it was given.
    for (const char *route : {"", "  \n", "?", "??"}) {
        SCOPED_TRACE(route);
        try {
            navigator->Register(route, portal);
            FAIL() << "no error";
        } catch (const NavigationError &e) {
            EXPECT_EQ(e.errorCase(), NavigationError::Case::invalidRoute);
            EXPECT_EQ(e.description(), std::string("Navigation route ") + route + " is invalid");
        }
    }
    // Still the three routes from the setup: no refused route has found its way into the table.
    EXPECT_EQ(navigator->viewControllerRoutes().size(), 3u);
}

TEST_F(NavigationTest, RegisteringARouteTwiceWarnsAndTheSecondPageWins) {
    auto other = std::make_shared<RecordingPage>("other", journal);
    // Differs from the registered route only in case, so it meets the same table entry. The
    // warning quotes the new spelling, and the page registered last is the one shown.
    navigator->Register("/Pre-Session", other);
    EXPECT_TRUE(log->contains(Level::warning, "route: /Pre-Session already registered, and is going to be overriden"));
    navigator->navigateTo("/pre-session", {});
    EXPECT_EQ(navigator->getCurrentViewController(), other);
}

// Navigating to the route already shown is not skipped. The page is left and entered again, and it
// is also added to the history, so one step back leads to the same page.
TEST_F(NavigationTest, NavigatingToTheCurrentRouteLeavesAndEntersThePageAgain) {
    navigator->navigateHome();
    journal->clear();
    navigator->navigateHome();
    EXPECT_EQ(*journal, (std::vector<std::string>{"start.from", "start.lang(en)", "start.to()"}));
    EXPECT_EQ(navigator->visitedViewControllers().size(), 1u);
}

TEST_F(NavigationTest, LanguageRefreshReachesTheCurrentPageAndTheHistoryOldestFirst) {
    navigator->refreshLocalization("fr");
    EXPECT_TRUE(journal->empty()) << "nothing shown yet";
    navigator->navigateTo("/application-url", {});
    navigator->navigateTo("/pre-session", {});
    // The history now holds start and portal, with start on screen again. The refresh goes to the
    // current page first and then through the history, so start is told twice.
    navigator->navigateTo("/application-url", {});
    journal->clear();
    navigator->refreshLocalization("fr");
    EXPECT_EQ(*journal, (std::vector<std::string>{"start.lang(fr)", "start.lang(fr)", "portal.lang(fr)"}));

    journal->clear();
    // Unlike the language refresh, this reaches only the page on screen.
    navigator->onAppLaunchStreamingStarted();
    EXPECT_EQ(*journal, (std::vector<std::string>{"start.hideLoading"}));
}

// The main window

TEST_F(NavigationTest, MainWindowQuitsOnlyWhenClosedOnAQuitRoute) {
    auto &application = platform::ui::Application::shared();
    navigator->navigateTo("/pre-session", {});
    windowController->show();
    ASSERT_TRUE(windowController->isOpen());
    EXPECT_FALSE(windowController->window()->performClose()) << "the close button is disabled on a non-quit route";
    // Forces the button on, because a disabled one would stop the close before the delegate is
    // asked.
    windowController->window()->setCloseButtonEnabled(true);
    EXPECT_FALSE(windowController->window()->performClose()) << "and the delegate refuses as a second guard";

    // Hiding closes the window without asking to quit, and it works on a route where the user may
    // not close it.
    windowController->hide();
    EXPECT_FALSE(windowController->isOpen());
    EXPECT_EQ(application.terminationRequests(), 0);
    EXPECT_TRUE(log->contains(Level::info, "Main window closed called"));

    windowController->activate();
    EXPECT_TRUE(windowController->isOpen());
    navigator->navigateTo("/application-url", {});
    // On a quit route the same request succeeds and asks the application to terminate once.
    EXPECT_TRUE(windowController->window()->performClose());
    EXPECT_EQ(application.terminationRequests(), 1);
    EXPECT_TRUE(log->contains(Level::info, "Main window close called which need to terminate the application"));
    windowController->window()->close(); // a second close notification during termination
    EXPECT_EQ(application.terminationRequests(), 1);
    EXPECT_TRUE(windowController->isApplicationTerminating());
}

// The window can be kept alive by others after its controller is gone. It must then act like a
// plain window: closing and resizing work, but nothing is logged and no quit is requested.
TEST_F(NavigationTest, MainWindowThatOutlivesItsControllerTellsNobodyWhenClosedOrResized) {
    navigator->navigateTo("/application-url", {});
    windowController->show();
    auto window = windowController->window();
    // A weak pointer does not keep the controller alive, so it can prove below that releasing the
    // two fixture pointers really destroyed it.
    std::weak_ptr<NavigationWindowController> gone = windowController;
    windowController.reset();
    navigator.reset();
    ASSERT_TRUE(gone.expired());
    log->clear();

    // The window is normally fixed in size. It is made resizable with a larger maximum, so that
    // the resize below really happens and would reach a controller that was still listening.
    window->setStyleMask(window->styleMask() | platform::ui::windowStyleResizable);
    window->setContentMaxSize({2000, 2000});
    window->userResize({900, 700});
    EXPECT_TRUE(window->performClose()) << "no delegate is left to refuse";
    EXPECT_EQ(platform::ui::Application::shared().terminationRequests(), 0)
        << "a controller that is gone quits nothing";
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(NavigationTest, MainWindowIsFixedToThePageSizeAndOpensOnlyWhenShown) {
    EXPECT_FALSE(windowController->isOpen());
    navigator->navigateHome();
    auto window = windowController->window();
    EXPECT_EQ(window->contentSize(), (platform::ui::Size{800, 600}));
    EXPECT_EQ(windowController->getContentSize(), (platform::ui::Size{800, 600}));
    EXPECT_EQ(window->styleMask(), 0x8007u);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->isTitleHidden());
    // The user's resize must have no effect, since the page fixes the content at 800 by 600.
    window->userResize({1024, 768});
    EXPECT_EQ(window->contentSize(), (platform::ui::Size{800, 600})) << "not resizable";
    EXPECT_TRUE(log->containsPrefix(Level::info, "Current view controller set to RecordingPage.\nWindow frame: "));

    windowController->show();
    EXPECT_TRUE(windowController->isOpen());
    windowController->minimize();
    EXPECT_TRUE(window->isMiniaturized());
    windowController->activate();
    EXPECT_FALSE(window->isMiniaturized());
}

// A click on the page's background starts a window drag, counted by the window. While the overlay
// is shown the same click at (10, 10) must stop there, and after hiding it the page is reached
// again.
TEST_F(NavigationTest, DraggingAPageMovesTheWindowButALoadingOverlaySwallowsTheClick) {
    navigator->navigateHome();
    auto window = windowController->window();
    window->sendMouseEvent({platform::ui::MouseEvent::Type::leftMouseDown, {10, 10}});
    EXPECT_EQ(window->windowDragCount(), 1);

    start->showLoadingPage("Loading", false, "");
    window->sendMouseEvent({platform::ui::MouseEvent::Type::leftMouseDown, {10, 10}});
    EXPECT_EQ(window->windowDragCount(), 1) << "the page below the overlay is not reached";
    start->hideLoadingPage();
    window->sendMouseEvent({platform::ui::MouseEvent::Type::leftMouseDown, {10, 10}});
    EXPECT_EQ(window->windowDragCount(), 2);
}

TEST_F(NavigationTest, LocalizationBeforeANavigatorIsStoredDoesNothing) {
    // Made directly and not by the factory, so no navigator has been stored in it. Both calls
    // below must cope with that.
    NavigationWindowController bare("NavigationWindow");
    bare.refreshLocalization("fr");
    bare.navigateBack();
    EXPECT_FALSE(bare.isOpen());
}

// Each call must build a new pair. A shared navigator would let navigation in one window change
// the page in the other.
TEST_F(NavigationTest, TwoNavigationWindowControllersHaveTheirOwnNavigators) {
    WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    auto a = factory.createNavigationWindowController();
    auto b = factory.createNavigationWindowController();
    EXPECT_NE(a, b);
    EXPECT_NE(a->navigator(), b->navigator());
}

} // namespace
