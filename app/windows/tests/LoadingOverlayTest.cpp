/*
 * Checks the loading overlay a page lays over itself: its title, progress count, late warning,
 * reset and reuse. The fixture gives the page a timer factory driven by a manual clock, so two
 * minutes of counting run without waiting. A test shows the overlay through the page, moves the
 * clock with tick(), which also lets the main thread handle each tick, and then reads the
 * overlay's controls. The timer factory must be set before the overlay is shown, because the count
 * starts at that moment.
 */
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/Nibs.h"
#include "app/windows/TransitionView.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/ui/Box.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

#include "support/Fixtures.h"
#include "support/RecordingPage.h"

#include <chrono>

namespace {

using namespace app;
using namespace std::chrono_literals;
using Level = platform::logging::Level;

class LoadingOverlayTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        page = std::make_shared<testsupport::RecordingPage>("page", journal);
        page->setTransitionTimerFactory(std::make_shared<QuorvelTimerFactory>(platform::logging::getLogger(), clock));
    }

    // Moves the clock one second |times| times, letting each tick reach the main thread.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            // Advances one second at a time and drains the main thread in between, so that each
            // tick is handled before the next one is due.
            clock.advance(1s);
            // Jobs run in posting order: once the marker has run, so has the tick posted before it.
            bool drained = false;
            platform::async::MainExecutor::shared().post([&drained] { drained = true; });
            // Runs the main thread's jobs until the marker has run. A failed ASSERT leaves only
            // this helper, so the calling test goes on to its own checks.
            ASSERT_TRUE(platform::async::runMainUntil([&drained] { return drained; }));
        }
    }
    // Dereferences the page's overlay, which does not exist before the first successful
    // showLoadingPage. A test has to show the overlay before it uses this or the two helpers
    // below.
    TransitionView &overlay() { return *page->transitionView(); }
    std::string percentage() { return overlay().progressPercentage->stringValue(); }
    std::string title() { return overlay().txtProgressTitle->stringValue(); }

    // Declared before the page so that it is destroyed after it, since the page's timers run on
    // this clock.
    platform::async::ManualClock clock;
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<testsupport::RecordingPage> page;
};

// The bar counts seconds up to 120 and the text shows the rounded share: 1 of 120 gives 1%, 60
// give 50% and 120 give 100%. Only the tick after that switches to the endless bar and replaces
// the title by the warning.
TEST_F(LoadingOverlayTest, CountsUpOverTwoMinutesThenWarns) {
    page->showLoadingPage("Creating your session", true, "This is taking longer than usual");
    ASSERT_NE(page->transitionView(), nullptr);
    EXPECT_EQ(percentage(), "0%");
    EXPECT_FALSE(overlay().progressPercentage->isHidden());
    EXPECT_FALSE(overlay().progressIndicator->isIndeterminate());
    EXPECT_EQ(overlay().progressIndicator->maxValue(), 120);
    EXPECT_FALSE(overlay().overlayBox->isHidden());
    EXPECT_TRUE(overlay().loadingBackgroundImage->isHidden()) << "the box, not the artwork";
    EXPECT_EQ(title(), "Creating your session");

    tick();
    EXPECT_EQ(percentage(), "1%");
    tick(59);
    EXPECT_EQ(percentage(), "50%");
    EXPECT_EQ(overlay().progressIndicator->doubleValue(), 60);
    tick(60);
    // Reaching 100% is not yet late: title and bar must stay as they are until one more second has
    // passed.
    EXPECT_EQ(percentage(), "100%");
    EXPECT_EQ(title(), "Creating your session");
    EXPECT_FALSE(overlay().progressIndicator->isIndeterminate());

    tick(); // the 121st
    EXPECT_TRUE(overlay().progressIndicator->isIndeterminate());
    EXPECT_TRUE(overlay().progressIndicator->isAnimating());
    EXPECT_EQ(title(), "This is taking longer than usual");
    EXPECT_EQ(percentage(), "100%") << "keeps its last value";
    // Running out also clears the count and releases the timer, so the overlay holds nothing that
    // could tick on.
    EXPECT_EQ(overlay().elapsedTime(), 0);
    EXPECT_FALSE(overlay().hasTimer());
    tick(5);
    EXPECT_EQ(percentage(), "100%") << "the count has stopped";
}

// A warning made only of whitespace counts as none. The bar still turns endless at tick 121, but
// the title is not blanked.
TEST_F(LoadingOverlayTest, ABlankWarningKeepsTheTitle) {
    page->showLoadingPage("Loading", true, " \n ");
    tick(121);
    EXPECT_TRUE(overlay().progressIndicator->isIndeterminate());
    EXPECT_EQ(title(), "Loading");
}

TEST_F(LoadingOverlayTest, WithoutPercentageTheBarIsIndeterminateAndNothingCounts) {
    page->showLoadingPage("Loading", false, "warning");
    EXPECT_TRUE(overlay().progressIndicator->isIndeterminate());
    EXPECT_TRUE(overlay().progressIndicator->isAnimating());
    EXPECT_TRUE(overlay().progressPercentage->isHidden());
    EXPECT_EQ(percentage(), "");
    EXPECT_FALSE(overlay().hasTimer());
    // Asks the clock as well as the overlay, since a timer that was started and then forgotten
    // would show up only here.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Hiding puts every control back to its starting value but keeps the overlay in the page, so the
// next showing finds a clean view and needs no second one.
TEST_F(LoadingOverlayTest, HidingResetsTheOverlayAndShowingAgainReusesIt) {
    page->showLoadingPage("Loading", true, "warning");
    tick(3);
    page->hideLoadingPage();
    EXPECT_TRUE(overlay().overlayBox->isHidden());
    EXPECT_TRUE(overlay().progressIndicator->isHidden());
    EXPECT_FALSE(overlay().progressIndicator->isAnimating());
    EXPECT_EQ(overlay().progressIndicator->doubleValue(), 0);
    EXPECT_TRUE(overlay().progressPercentage->isHidden());
    // The text goes back to "0%" although the label is hidden, so an old percentage cannot flash
    // up at the next showing.
    EXPECT_EQ(percentage(), "0%");
    EXPECT_EQ(title(), "");
    EXPECT_EQ(overlay().progressWarningText(), "");
    EXPECT_FALSE(overlay().isHidden()) << "the view itself stays";
    page->hideLoadingPage(); // a second time changes nothing visible
    EXPECT_TRUE(overlay().overlayBox->isHidden());

    auto first = page->transitionView();
    page->showLoadingPage("Again", false, "");
    EXPECT_EQ(page->transitionView(), first);
    int overlays = 0;
    // Counts overlays among the page's subviews. Comparing the pointer alone would miss a second
    // overlay that was added and not stored.
    for (const auto &child : page->view()->subviews()) {
        overlays += std::dynamic_pointer_cast<TransitionView>(child) ? 1 : 0;
    }
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(page->view()->subviews().back(), first) << "topmost";
}

TEST_F(LoadingOverlayTest, UpdatesChangeTheTitleAndProgressOnlyWhenThereIsAnOverlay) {
    // An update or a hide before the first showing must be accepted quietly and must not create an
    // overlay.
    page->updateLoadingPage({"ignored", 30.0});
    page->hideLoadingPage();
    EXPECT_EQ(page->transitionView(), nullptr) << "nothing before the first showLoadingPage";

    page->showLoadingPage("Loading", false, "");
    page->updateLoadingPage({"Preparing", std::nullopt});
    EXPECT_EQ(title(), "Preparing");
    EXPECT_EQ(overlay().progressIndicator->doubleValue(), 0) << "no value, only the title";
    page->updateLoadingPage({"Preparing", 30.0});
    EXPECT_EQ(overlay().progressIndicator->doubleValue(), 30);

    // Hides the overlay view itself, which hideLoadingPage does not do, to reach the branch in
    // which an update of 40 leaves the bar at 30.
    overlay().setHidden(true);
    overlay().updateProgress(40);
    EXPECT_TRUE(overlay().progressIndicator->isHidden()) << "a hidden overlay hides the bar instead of moving it";
    EXPECT_EQ(overlay().progressIndicator->doubleValue(), 30);
}

TEST_F(LoadingOverlayTest, AMissingLayoutIsLoggedAndLeavesThePageWithoutOverlay) {
    // Two ways for the layout to fail: first a loader that returns a view of the wrong type, then
    // no loader at all. Each showing must log one error and leave the page usable.
    nib::registerViewNib("TransitionView", [] { return std::make_shared<platform::ui::View>(); });
    page->showLoadingPage("Loading", true, "");
    nib::registerViewNib("TransitionView", nullptr);
    page->showLoadingPage("Loading", true, "");
    // The registration is shared by the whole process, so the working loader has to be put back or
    // later tests would find no overlay.
    nib::registerViewNib(
        "TransitionView", [] { return std::static_pointer_cast<platform::ui::View>(nib::TransitionViewNib()); });
    EXPECT_EQ(page->transitionView(), nullptr);
    EXPECT_EQ(log->count(Level::error, "TransitionView is nil or could not be loaded"), 2);
}

TEST_F(LoadingOverlayTest, BusyIndicatorSitsInThePageAndOnlyAnimatesWhenStarted) {
    auto indicator = page->busyProgressIndicator();
    EXPECT_EQ(indicator, nullptr) << "made when the view loads";
    (void)page->view();
    indicator = page->busyProgressIndicator();
    ASSERT_NE(indicator, nullptr);
    // The 32 by 32 indicator ends at 368 + 32 = 400 and 268 + 32 = 300, so its far corner lies on
    // the middle of the 800 by 600 page.
    EXPECT_EQ(indicator->frame(), (platform::ui::Rect{{368, 268}, {32, 32}}));
    EXPECT_FALSE(indicator->isDisplayedWhenStopped());
    page->startBusyIndicator();
    EXPECT_TRUE(indicator->isAnimating());
    page->stopBusyIndicator();
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(page->minContentSize(), (K::Size{800, 600}));
    EXPECT_EQ(page->maxContentSize(), (K::Size{800, 600}));
}

} // namespace

namespace {

// Showing the overlay again must stop the running timer before starting another. With two timers
// one second would count twice and give 12 here, not 10 + 1 = 11. The count itself is not reset,
// only the text is.
TEST_F(LoadingOverlayTest, ShowingAgainWhileCountingKeepsOneCountAtOneTickASecond) {
    page->showLoadingPage("Loading", true, "");
    tick(10);
    page->showLoadingPage("Loading", true, "");
    EXPECT_EQ(percentage(), "0%") << "the text starts again";
    EXPECT_EQ(clock.pendingTimers(), 1u) << "the earlier count is stopped";
    tick();
    EXPECT_EQ(overlay().elapsedTime(), 11) << "the count goes on from its value, one tick a second";
}

} // namespace
