/*
 * Drives notification cards, their box, the popup window and the session alert window through
 * fakes, and checks texts, order, countdowns and outgoing calls. A test puts cards into a scripted
 * manager, lets the box build views from them, triggers an action and reads what the recording
 * delegate, manager or utility noted. Countdowns run on a manual clock shared with the views, so
 * time moves when a test advances it. The main bundle and the shared application are process-wide,
 * so the fixture resets both after a test.
 */
#include "viewer/IViewerUtility.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerResources.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationCardView.h"
#include "viewer/notifications/NotificationTexts.h"
#include "viewer/notifications/PopupWindowController.h"
#include "viewer/notifications/SessionAlertBoxViewController.h"
#include "viewer/notifications/SessionAlertWindowController.h"

#include "support/FakePrinter.h"
#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"

#include "platform/async/Clock.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <fstream>
#include <thread>

namespace viewer::notificationviewstest {

using namespace viewer::testsupport;
namespace ui = platform::ui;
using SysClock = std::chrono::system_clock;
using A = NotificationActionType;

// The viewer's resources of the build, found by the main bundle.
void useViewerResources() {
    // The main bundle is global to the process, so a test that points it elsewhere affects later
    // lookups until TearDown clears it.
    platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
}

// Records what cards report.
class RecordingCardDelegate final : public NotificationCardViewDelegate {
public:
    // Kept in order of arrival, so a test can compare the whole sequence and catch an extra or a
    // missing report.
    std::vector<std::pair<std::string, A>> actions;
    void onNotificationAction(NotificationCardView &, const std::string &id, A action) override {
        actions.emplace_back(id, action);
    }
};

// A notification manager with a fixed list of cards and a record of what it was asked.
class ScriptedNotificationManager final : public FakeNotificationManager {
public:
    std::vector<NotificationCard> cards;
    // Reading the cards adds nothing to the call record, so a reload leaves no entry of its own in
    // the lists that tests compare.
    std::vector<NotificationCard> getNotificationCards() override { return cards; }
};

// Opens nothing but what is in |present|.
class FakeUtility final : public IViewerUtility {
public:
    std::vector<std::string> calls;
    // Answer given by both open calls; set to false it plays a file that is gone. The call is
    // recorded either way.
    bool present = true;
    bool open(const std::filesystem::path &url) override {
        calls.push_back("open " + url.string());
        return present;
    }
    bool openFolder(const std::filesystem::path &url) override {
        calls.push_back("openFolder " + url.string());
        return present;
    }
    void deleteFile(const std::filesystem::path &url) override { calls.push_back("delete " + url.string()); }
};

// Title and message derive from the id, so "p" gives "T p" and "M p". The timestamp is one hour
// ago plus |minute|, so a larger minute means a newer card: 10 stands for 50 minutes ago, 0 for a
// full hour.
NotificationCard card(std::string id, NotificationCategory category, int minute = 0) {
    NotificationCard c;
    c.id = std::move(id);
    c.title = "T " + c.id;
    c.message = "M " + c.id;
    c.category = category;
    c.timestamp = SysClock::now() - std::chrono::hours(1) + std::chrono::minutes(minute);
    return c;
}

// Holds the fakes and the manual clock that views and controllers under test share. SetUp puts the
// real viewer resources in place, because cards take icons and colours from them.
class NotificationViewsTest : public ::testing::Test {
protected:
    void SetUp() override { useViewerResources(); }
    void TearDown() override {
        // Drops what a test left in the shared application, such as an alert responder that refers
        // to locals of a finished test.
        ui::Application::shared().resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
    }

    // The clock goes in before the card, because filling the card may start a countdown, which has
    // to run on the manual clock. The delegate can come last: no tick happens until a test
    // advances the time.
    std::shared_ptr<NotificationCardView> filledCard(const NotificationCard &c) {
        auto view = NotificationCardView::build();
        view->setClock(clock);
        view->setNotificationCard(c);
        view->setDelegate(delegate);
        return view;
    }

    // Asks for the view once after configuring, so that the stack view and the buttons exist
    // before a test touches them.
    std::shared_ptr<NotificationBoxViewController> box() {
        auto b = std::make_shared<NotificationBoxViewController>(utility, "/downloads", clock);
        b->configure(popup, manager);
        (void)b->view();
        return b;
    }

    platform::async::ManualClock clock;
    std::shared_ptr<RecordingCardDelegate> delegate = std::make_shared<RecordingCardDelegate>();
    std::shared_ptr<ScriptedNotificationManager> manager = std::make_shared<ScriptedNotificationManager>();
    std::shared_ptr<FakePopupWindowController> popup = std::make_shared<FakePopupWindowController>();
    std::shared_ptr<FakeUtility> utility = std::make_shared<FakeUtility>();
};

TEST(NotificationTexts, ReadsRemainingTimeAndRelativeTimesWithIcuAsOracle) {
    // 299 seconds are 4 * 60 + 59. The leading unit has no padding and the ones after it have two
    // digits, while below a minute the bare number stands. A negative time gives no text.
    EXPECT_EQ(remainingTimeText(299), "4:59");
    EXPECT_EQ(remainingTimeText(3600), "1:00:00");
    EXPECT_EQ(remainingTimeText(3), "3");
    EXPECT_EQ(remainingTimeText(-1), std::nullopt);

    // Noon local time today, so that 14 hours back is yesterday and 3 hours back today.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    calendar->setTime(icu::Calendar::getNow(), status);
    // Pins the reference time to 23:30 today whatever the hour of the run. 14 hours back is then
    // 9:30 the same day and 30 hours back is 17:30 the day before, so the "Today" and "Yesterday"
    // cases don't depend on when the test runs.
    calendar->set(UCAL_HOUR_OF_DAY, 23);
    calendar->set(UCAL_MINUTE, 30);
    calendar->set(UCAL_SECOND, 0);
    // ICU gives the time as milliseconds since the epoch in a double, hence the cast before it
    // becomes a time point.
    auto now = SysClock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(calendar->getTime(status))));
    // Formats the expected text independently of the code under test. The variable shares its name
    // with the ICU namespace, which works because a name in front of :: is looked up among
    // namespaces and types, not variables.
    auto icu = [](SysClock::time_point t, const char *pattern) {
        UErrorCode s = U_ZERO_ERROR;
        icu::SimpleDateFormat f(icu::UnicodeString(pattern), s);
        icu::DateFormatSymbols symbols(*f.getDateFormatSymbols());
        const icu::UnicodeString periods[] = {"AM", "PM"};
        // Some locales write the day periods differently, such as "a.m."; fixed strings keep the
        // expectation at "AM" and "PM". Month and weekday names still follow the default locale.
        symbols.setAmPmStrings(periods, 2);
        f.setDateFormatSymbols(symbols);
        icu::UnicodeString out;
        f.format(
            static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count()),
            out);
        std::string text;
        out.toUTF8String(text);
        return text;
    };
    using namespace std::chrono;
    // |ago| is subtracted from the reference time, so the negative value in the last case lies one
    // minute in the future and expects "Invalid date".
    struct Case {
        const char *name;
        SysClock::duration ago;
        std::string want;
    };
    const Case cases[] = {
        {"30 s", seconds(30), "Just now"},
        {"1 min", minutes(1), "1 minute ago"},
        {"5 min", minutes(5), "5 minutes ago"},
        {"1 h", hours(1), "1 hour ago"},
        {"3 h", hours(3), "3 hours ago"},
        {"14 h, same day", hours(14), "Today, " + icu(now - hours(14), "h:mm a")},
        {"30 h", hours(30), "Yesterday, " + icu(now - hours(30), "h:mm a")},
        {"3 days", hours(72), icu(now - hours(72), "EEEE, h:mm a")},
        {"10 days", hours(240), icu(now - hours(240), "MMM d, yyyy, h:mm a")},
        {"future", -minutes(1), "Invalid date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timestampText(now - c.ago, now), c.want);
    }
    // 20 hours before 23:30 is 3:30 the same day, and 34 hours before is 13:30 the previous day.
    // The gap is 14 hours, as in the "Today" case above, so the calendar day decides and not the
    // distance.
    EXPECT_EQ(timestampText(now - hours(34), now - hours(20)).substr(0, 11), "Yesterday, ")
        << "14 hours back from 3:30 is yesterday";
}

TEST_F(NotificationViewsTest, FillsACardByCategory) {
    auto progress = card("p", NotificationCategory::progress);
    progress.progressValue = 42.6;
    auto view = filledCard(progress);
    EXPECT_FALSE(view->progressBar->isHidden());
    // The bar keeps the exact value while the label rounds it, so 42.6 reads "43%".
    EXPECT_DOUBLE_EQ(view->progressBar->doubleValue(), 42.6);
    EXPECT_EQ(view->progressLabel->stringValue(), "43%");
    EXPECT_TRUE(view->actionDropdown->isHidden());
    view->updateProgress(100);
    EXPECT_EQ(view->progressLabel->stringValue(), "100%");
    EXPECT_EQ(view->timestampLabel->stringValue(), "1 hour ago");
    EXPECT_EQ(view->imageLabel->imageName(), "InfoNotificationIcon");
    EXPECT_EQ(view->imageLabel->imageFile(), viewerResources()->pathForResource("InfoNotificationIcon", "png"));

    auto flash = card("f", NotificationCategory::flashbar);
    flash.actions = {A::download, A::discard};
    flash.fileName = "downloads/reports/summary.pdf";
    view = filledCard(flash);
    EXPECT_FALSE(view->actionDropdown->isHidden());
    EXPECT_TRUE(view->progressBar->isHidden());
    // Item 0 is the menu's title, so the card's actions start at index 1 in their given order.
    ASSERT_EQ(view->actionDropdown->items().size(), 3u);
    EXPECT_EQ(view->actionDropdown->items()[1]->title, "Download");
    EXPECT_EQ(view->actionDropdown->items()[2]->title, "Discard");
    EXPECT_EQ(view->fileName(), "summary.pdf");
    // Chosen in reverse of the menu order, so the expected list shows that reports follow the
    // user's choices. The wait runs the main loop until both reports are in.
    view->actionDropdown->userSelect(2);
    view->actionDropdown->userSelect(1);
    view->actionDropdown->userSelect(0);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return delegate->actions.size() == 2; }));
    EXPECT_EQ(delegate->actions, (std::vector<std::pair<std::string, A>>{{"f", A::discard}, {"f", A::download}}))
        << "the menu's title item chooses nothing";
    // Appended as item 3 behind the title and the two actions. It carries no action of its own,
    // and choosing it is reported as a discard.
    auto plain = std::make_shared<ui::MenuItem>("No action");
    auto items = view->actionDropdown->items();
    items.push_back(plain);
    view->actionDropdown->setItems(items);
    view->actionDropdown->userSelect(3);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return delegate->actions.size() == 3; }));
    EXPECT_EQ(delegate->actions.back(), std::make_pair(std::string("f"), A::discard)) << "an item without an action";

    struct Name {
        const char *in;
        const char *want;
    };
    // The shown name is the last path component: nothing remains after the slash of "dir/", and a
    // name of blanks counts as empty.
    for (const Name &n : {Name{"dir/", ""}, Name{"   ", ""}, Name{"plain.txt", "plain.txt"}}) {
        auto c = card("n", NotificationCategory::alert);
        c.fileName = n.in;
        EXPECT_EQ(filledCard(c)->fileName(), n.want) << n.in;
    }
}

TEST_F(NotificationViewsTest, ColoursAlertCardsFromTheResourcesWithFallBacks) {
    auto alert = card("a", NotificationCategory::alert);
    alert.type = NotificationType::error;
    auto view = filledCard(alert);
    EXPECT_EQ(view->cardBox->backgroundColor(), NotificationCardView::namedColor("AlertErrorBgColor"));
    EXPECT_EQ(view->cardBox->borderColor(), NotificationCardView::namedColor("AlertErrorBorderColor"));
    // Two missing colours would also compare equal, so this makes sure there is one. It also
    // guards the dereference in the next check, which rules out the fallback and so shows that the
    // colour came from the resources.
    ASSERT_TRUE(view->cardBox->backgroundColor());
    EXPECT_NE(*view->cardBox->backgroundColor(), NotificationCardView::fallbackFill);

    // Colour of a card that was built but not filled. Outside the alert category the error type
    // must leave it as it is.
    auto nibColour = NotificationCardView::build()->cardBox->backgroundColor();
    for (auto category :
         {NotificationCategory::progress, NotificationCategory::flashbar, NotificationCategory::dynamicText}) {
        auto c = card("c", category);
        c.type = NotificationType::error;
        EXPECT_EQ(filledCard(c)->cardBox->backgroundColor(), nibColour) << rawValue(category);
    }

    ::testsupport::TempFolder empty;
    // With an empty folder as main bundle neither colours nor icons can be found, so the same
    // alert now has to take the fixed fill and border and go without an image.
    platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(empty.path()));
    view = filledCard(alert);
    EXPECT_EQ(view->cardBox->backgroundColor(), NotificationCardView::fallbackFill);
    EXPECT_EQ(view->cardBox->borderColor(), NotificationCardView::fallbackBorder);
    EXPECT_EQ(view->imageLabel->imageName(), "") << "no icon there";
    EXPECT_TRUE(view->imageLabel->imageFile().empty());
}

TEST_F(NotificationViewsTest, CountsACardDownTickByTick) {
    // With 3 seconds the message is "M t" at first, then "M t 3", "M t 2" and "M t 1" after one,
    // two and three seconds. The fourth tick clears it and reports the dismissal, so a countdown
    // of n ends after n + 1 seconds. Starting at 1 covers the shortest run.
    for (std::int64_t seconds : {3, 1}) {
        SCOPED_TRACE(seconds);
        delegate->actions.clear();
        auto c = card("t", NotificationCategory::dynamicText);
        c.timerSeconds = seconds;
        auto view = filledCard(c);
        EXPECT_EQ(view->messageLabel->stringValue(), "M t");
        for (std::int64_t left = seconds; left >= 1; --left) {
            clock.advance(std::chrono::seconds(1));
            EXPECT_EQ(view->messageLabel->stringValue(), "M t " + std::to_string(left));
            EXPECT_TRUE(delegate->actions.empty());
        }
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(view->messageLabel->stringValue(), "");
        EXPECT_EQ(delegate->actions, (std::vector<std::pair<std::string, A>>{{"t", A::dismiss}}));
        clock.advance(std::chrono::seconds(5));
        EXPECT_EQ(delegate->actions.size(), 1u) << "an ended countdown stays ended";
        // An ended countdown must not leave a timer behind on the clock.
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }

    // No timer seconds are set here, so the message stays without a number however far the clock
    // moves.
    auto none = card("z", NotificationCategory::dynamicText);
    auto view = filledCard(none);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(view->messageLabel->stringValue(), "M z");
    EXPECT_FALSE(view->isCounting());

    // Close during the countdown; a second countdown stops the first.
    auto counting = card("c", NotificationCategory::dynamicText);
    counting.timerSeconds = 300;
    view = filledCard(counting);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(view->messageLabel->stringValue(), "M c 5:00");
    view->setNotificationTextWithTimer("T", "Second", 2);
    // Two countdowns were started on this view but one timer is pending, so the second start has
    // cancelled the first.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    // Closing by hand reports the same dismiss action as a countdown that runs out.
    view->closeButtonClicked();
    EXPECT_EQ(delegate->actions.back(), std::make_pair(std::string("c"), A::dismiss));
    clock.advance(std::chrono::seconds(3));
    EXPECT_FALSE(view->isCounting());
}

TEST_F(NotificationViewsTest, OrdersTheColumnNewestFirstAndReplacesInPlace) {
    // Listed out of order on purpose: by their minutes c is the newest, then b, then a.
    manager->cards = {
        card("b", NotificationCategory::alert, 5),
        card("c", NotificationCategory::alert, 10),
        card("a", NotificationCategory::alert, 0)};
    auto b = box();
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto &v : b->stackView->arrangedSubviews()) {
            // The cast is unchecked and relies on the column holding nothing but card views.
            out.push_back(std::static_pointer_cast<NotificationCardView>(v)->notificationId());
        }
        return out;
    };
    b->reloadNotifications();
    EXPECT_EQ(ids(), (std::vector<std::string>{"c", "b", "a"}));
    auto oldB = b->subViews().at("b");
    manager->cards.push_back(card("d", NotificationCategory::alert, 20));
    b->reloadNotifications();
    // The new card d goes to the top by its time, while b keeps its place even though its view is
    // a new object.
    EXPECT_EQ(ids(), (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_NE(b->subViews().at("b"), oldB) << "replaced in place";

    // A running countdown of an id is left alone; the alert card of the same id replaces it.
    auto countdown = card("i", NotificationCategory::dynamicText, 30);
    countdown.timerSeconds = 2;
    manager->cards = {countdown};
    b->reloadNotifications();
    auto counting = b->subViews().at("i");
    b->reloadNotifications();
    EXPECT_EQ(b->subViews().at("i"), counting) << "a dynamic-text card of a shown id is skipped";
    // Both cards carry the id "i". The dynamic-text one is skipped because the id is already
    // shown, then the alert takes over the view's place.
    manager->cards = {countdown, card("i", NotificationCategory::alert, 30)};
    b->reloadNotifications();
    EXPECT_NE(b->subViews().at("i"), counting);
    // The replaced view still counts: its 2 seconds end on the third tick and report a dismissal
    // for "i". The box acts on the id, so the alert card now shown under it goes away and the job
    // is removed once.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(b->subViews().count("i"), 0u) << "the hidden countdown's end dismisses the id";
    EXPECT_EQ(manager->count("removeJob i"), 1);

    // An update for an id that isn't shown adds no card.
    b->updateNotificationCard("zzz", card("zzz", NotificationCategory::alert));
    EXPECT_EQ(b->subViews().count("zzz"), 0u);
    // "a" is still here although the later reloads didn't list it: a reload adds and replaces
    // cards but doesn't take away the ones the manager no longer names.
    auto before = b->subViews().at("a");
    auto replacement = card("a", NotificationCategory::alert);
    replacement.title = "New";
    b->updateNotificationCard("a", replacement);
    EXPECT_EQ(b->subViews().at("a")->titleLabel->stringValue(), "New");
    EXPECT_NE(b->subViews().at("a"), before);
}

TEST_F(NotificationViewsTest, CarriesOutEveryCardActionAndClearsAll) {
    auto file = card("f", NotificationCategory::flashbar);
    file.fileName = "dir/report.pdf";
    manager->cards = {file, card("p", NotificationCategory::flashbar, 1), card("x", NotificationCategory::alert, 2)};
    auto b = box();
    b->reloadNotifications();
    // This reference is passed in for the other ids as well, so card f has to stay in the box
    // until the last of these calls. The box goes by the id it is given, not by the view.
    auto &f = *b->subViews().at("f");
    b->onNotificationAction(f, "f", A::openFile);
    b->onNotificationAction(f, "f", A::openInFolder);
    // The directory part "dir/" is dropped and the bare file name is joined to the downloads
    // folder of the box.
    EXPECT_EQ(
        utility->calls, (std::vector<std::string>{"open /downloads/report.pdf", "openFolder /downloads/report.pdf"}));
    EXPECT_EQ(manager->count("setFileNotificationAsRemoved f"), 0);
    // From here the utility reports failure, which makes the box mark the file as removed. After
    // the two successful calls the count was still zero.
    utility->present = false;
    b->onNotificationAction(f, "f", A::openFile);
    EXPECT_EQ(manager->count("setFileNotificationAsRemoved f"), 1);
    EXPECT_EQ(b->subViews().count("f"), 1u) << "the card stays";
    // Preview leaves the number of cards as it was.
    b->onNotificationAction(f, "f", A::preview);
    EXPECT_EQ(b->subViews().size(), 3u);

    const std::pair<A, const char *> printActions[] = {
        {A::download, "downloadPrintFile p"}, {A::print, "print p"}, {A::discard, "discardPrintFile p"}};
    // The first round removes card p, so the later rounds run without a card of that id. The
    // manager must still get the print call first and then the job's removal.
    for (const auto &[action, call] : printActions) {
        manager->calls.clear();
        b->onNotificationAction(f, "p", action);
        EXPECT_EQ(manager->calls, (std::vector<std::string>{call, "removeJob p"}));
        EXPECT_EQ(b->subViews().count("p"), 0u);
    }
    manager->calls.clear();
    b->onNotificationAction(f, "x", A::dismiss);
    // The second dismissal finds no card x, yet the manager is asked again to remove the job.
    b->onNotificationAction(f, "x", A::dismiss);
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"removeJob x", "removeJob x"}));

    manager->cards = {card("1", NotificationCategory::alert), card("2", NotificationCategory::alert)};
    b->reloadNotifications();
    manager->calls.clear();
    b->clearAllButton->performClick();
    EXPECT_TRUE(b->subViews().empty());
    EXPECT_TRUE(b->stackView->arrangedSubviews().empty());
    // Card f is still in the box beside the two new ones, so three jobs go, in the order of their
    // ids and not in the column's order by time.
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"removeJob 1", "removeJob 2", "removeJob f"}));
    b->closeButton->performClick();
    EXPECT_EQ(popup->count("closeNotificationWindow"), 1);
}

TEST_F(NotificationViewsTest, JoinsOnlyPlainFileNamesWithTheDownloadsFolder) {
    struct Case {
        std::string name;
        std::optional<std::filesystem::path> want;
    };
    // An empty name, "." and ".." would lead to the folder itself or its parent, so they give no
    // path, and neither does a name with a NUL inside. "..pdf" merely starts with dots and is an
    // ordinary name. The explicit length 3 is needed because a string built from the plain literal
    // would end at the NUL.
    const Case cases[] = {
        {"report.pdf", std::filesystem::path("/dl/report.pdf")},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"..pdf", std::filesystem::path("/dl/..pdf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationBoxViewController::fileURL("/dl", c.name), c.want);
    }
    auto blank = card("b", NotificationCategory::flashbar);
    // The name after the last slash is empty, so no path can be formed. The box then treats the
    // file like one that failed to open and marks it as removed.
    blank.fileName = "dir/";
    manager->cards = {blank};
    auto b = box();
    b->reloadNotifications();
    b->onNotificationAction(*b->subViews().at("b"), "b", A::openInFolder);
    EXPECT_TRUE(utility->calls.empty()) << "the folder itself is never opened";
    EXPECT_EQ(manager->count("setFileNotificationAsRemoved b"), 1);
}

TEST_F(NotificationViewsTest, ComposesAndCountsASessionAlert) {
    SessionAlertBoxViewController plain(clock);
    // A title of blanks counts as none, so the message stands alone without a line break in front
    // of it.
    plain.setSessionAlertText("  ", "Message");
    EXPECT_EQ(plain.getSessionAlertText(), "Message");
    plain.setSessionAlertText("Title", "Message");
    EXPECT_EQ(plain.getSessionAlertText(), "Title\r\nMessage");

    auto window = std::make_shared<SessionAlertWindowController>();
    // No viewer manager is given here, so the test brings the window to the front itself before it
    // checks visibility.
    window->configure(nullptr, std::make_shared<SessionAlertBoxViewControllerFactory>(clock));
    for (std::int64_t seconds : {3, 1}) {
        SCOPED_TRACE(seconds);
        window->showSessionAlertWindow(
            std::make_shared<ViewerInfoJobItem>("a", "", "Ends in", true, seconds, SysClock::now(), std::nullopt));
        auto alertBox = std::dynamic_pointer_cast<SessionAlertBoxViewController>(
            window->getSessionAlertWindow()->contentViewController());
        ASSERT_TRUE(alertBox);
        window->getSessionAlertWindow()->makeKeyAndOrderFront();
        // Unlike a card, the alert shows its number at once. With 3 seconds it reads 3 at the
        // start and still 3 after the first tick, then 2, 1 and 0; the fourth tick that brings 0
        // also closes the window. The second round reuses the same controller for a new alert.
        EXPECT_EQ(alertBox->messageTextField->stringValue(), "Ends in " + std::to_string(seconds));
        for (std::int64_t left = seconds; left >= 1; --left) {
            clock.advance(std::chrono::seconds(1));
            EXPECT_EQ(alertBox->messageTextField->stringValue(), "Ends in " + std::to_string(left));
            EXPECT_TRUE(window->getSessionAlertWindow()->isVisible());
        }
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(alertBox->messageTextField->stringValue(), "Ends in 0");
        EXPECT_FALSE(window->getSessionAlertWindow()->isVisible());
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }

    // Closed mid-count: no later tick.
    window->showSessionAlertWindow(
        std::make_shared<ViewerInfoJobItem>("a", "T", "M", true, 300, SysClock::now(), std::nullopt));
    window->getSessionAlertWindow()->makeKeyAndOrderFront();
    auto alertBox = std::dynamic_pointer_cast<SessionAlertBoxViewController>(
        window->getSessionAlertWindow()->contentViewController());
    EXPECT_EQ(alertBox->messageTextField->stringValue(), "T\r\nM 5:00");
    // The close button must both hide the window and cancel the timer, or a later tick would still
    // reach a closed alert.
    alertBox->closeButton->performClick();
    EXPECT_FALSE(window->getSessionAlertWindow()->isVisible());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Without a countdown it never closes by itself.
    window->showSessionAlertWindow(
        std::make_shared<ViewerInfoJobItem>("a", "T", "M", true, 0, SysClock::now(), std::nullopt));
    window->getSessionAlertWindow()->makeKeyAndOrderFront();
    // Zero seconds start no countdown, so ten seconds change nothing.
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(window->getSessionAlertWindow()->isVisible());
}

TEST_F(NotificationViewsTest, AReplacedAlertStopsCountingAndClosesNothing) {
    auto viewerManager = std::make_shared<NotificationViewerManager>();
    viewerManager->streamingWindow = std::make_shared<ui::Window>();
    // Raised above the normal level so that the check further down can tell that the alert's level
    // is derived from its parent's.
    viewerManager->streamingWindow->setLevel(ui::windowLevelFloating);
    auto window = std::make_shared<SessionAlertWindowController>();
    window->configure(viewerManager, std::make_shared<SessionAlertBoxViewControllerFactory>(clock));
    window->showSessionAlertWindow(
        std::make_shared<ViewerInfoJobItem>("a", "", "First", true, 2, SysClock::now(), std::nullopt));
    // This pointer keeps the first box alive after the second alert has taken its place, so its
    // late effects can be tested.
    auto first = std::dynamic_pointer_cast<SessionAlertBoxViewController>(
        window->getSessionAlertWindow()->contentViewController());
    window->showSessionAlertWindow(
        std::make_shared<ViewerInfoJobItem>("b", "", "Second", false, std::nullopt, SysClock::now(), std::nullopt));
    EXPECT_FALSE(first->isCounting());
    // Goes past the third second, at which the first alert's countdown of 2 would have closed the
    // shared window.
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(window->getSessionAlertWindow()->isVisible()) << "the newer alert stays";
    EXPECT_EQ(window->getSessionAlertWindow()->parentWindow(), viewerManager->streamingWindow.get());
    EXPECT_EQ(window->getSessionAlertWindow()->level(), ui::windowLevelFloating + 1);
    // The window is centred once for either alert, not just when it is first created.
    EXPECT_EQ(viewerManager->centred.size(), 2u);
    // A stale box's close button closes nothing either.
    first->onCloseButtonClicked();
    EXPECT_TRUE(window->getSessionAlertWindow()->isVisible());

    // Without a factory there is nothing to build the content from; the call must still get
    // through and leave the window empty.
    auto unconfigured = std::make_shared<SessionAlertWindowController>();
    unconfigured->showSessionAlertWindow(
        std::make_shared<ViewerInfoJobItem>("a", "", "M", false, std::nullopt, SysClock::now(), std::nullopt));
    EXPECT_EQ(unconfigured->getSessionAlertWindow()->contentViewController(), nullptr);
}

TEST_F(NotificationViewsTest, ConfirmsOnTheMainThreadAndAnswersAWorker) {
    auto viewerManager = std::make_shared<NotificationViewerManager>();
    auto translations = std::make_shared<FakeTarnikViewerDelegate>();
    viewerManager->delegate = translations;
    auto controller = std::make_shared<PopupWindowController>();
    controller->configure(
        viewerManager, manager, std::make_shared<NotificationBoxViewControllerFactory>(utility, "/dl", clock));
    std::vector<std::string> asked;
    std::vector<std::string> titles;
    std::thread::id main = std::this_thread::get_id();
    // Plays the user's choice. The first button means yes; one more is the second button and means
    // no.
    int answer = ui::Alert::firstButtonReturn;
    bool onMain = true;
    // The responder refers to locals of this test, so no alert may be raised once the test body
    // has ended.
    ui::Application::shared().setAlertResponder([&](ui::Alert &alert) {
        asked.push_back(alert.messageText + " [" + alert.buttonTitles()[0] + "|" + alert.buttonTitles()[1] + "]");
        titles.push_back(alert.title);
        // Accumulates over the askings, so a single one off the main thread leaves it false.
        onMain = onMain && std::this_thread::get_id() == main;
        return answer;
    });
    EXPECT_TRUE(platform::async::syncWait(controller->showConfirmAlert("End Session", "End the session?")));
    answer = ui::Alert::firstButtonReturn + 1;
    EXPECT_FALSE(platform::async::syncWait(controller->showConfirmAlert("t", "Another message")));

    // From a worker: the worker gets the user's yes, not a false at once.
    answer = ui::Alert::firstButtonReturn;
    // -1 means not answered yet, which keeps a "no" (0) apart from a worker that is still waiting.
    std::atomic<int> workerAnswer{-1};
    platform::async::spawn(
        platform::async::ThreadPool::shared(), [controller, &workerAnswer]() -> platform::async::Task<void> {
            bool yes = co_await controller->showConfirmAlert("t", "m");
            workerAnswer = yes ? 1 : 0;
        });
    // The alert runs on the main thread, so this thread has to keep its loop going while the
    // worker waits. A plain blocking wait here would leave the question unasked.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return workerAnswer != -1; }));
    EXPECT_EQ(workerAnswer, 1);
    EXPECT_TRUE(onMain);
    // Guards the indexing below: two askings from this thread and one from the worker.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1], asked[0]) << "the alert is built once, with the first message";
    EXPECT_NE(asked[0].find("End the session?"), std::string::npos);
    EXPECT_EQ(titles, (std::vector<std::string>{"End Session", "t", "t"})) << "each asking's title names its window";
}

TEST_F(NotificationViewsTest, ForwardsOnlyToALoadedBoxAndShowsWithoutAFactoryEmpty) {
    auto viewerManager = std::make_shared<NotificationViewerManager>();
    viewerManager->streamingWindow = std::make_shared<ui::Window>();
    auto controller = std::make_shared<PopupWindowController>();
    controller->configure(viewerManager, manager, nullptr);
    // No box exists behind this controller, so both calls have to pass without effect.
    controller->refreshNotifications();
    controller->updateProgress("x", 5);
    controller->showNotificationWindow();
    EXPECT_EQ(controller->getWindow()->contentViewController(), nullptr);
    // The manager is told that the window was shown even though the window has no content.
    EXPECT_EQ(manager->count("onNotificationShown"), 1);
    EXPECT_EQ(controller->getWindow()->parentWindow(), viewerManager->streamingWindow.get());

    manager->cards = {card("p", NotificationCategory::progress)};
    auto loaded = std::make_shared<PopupWindowController>();
    loaded->configure(
        viewerManager, manager, std::make_shared<NotificationBoxViewControllerFactory>(utility, "/dl", clock));
    // Asking for the window is enough to get the box from the factory; showing it then brings in
    // the manager's card.
    auto b = std::dynamic_pointer_cast<NotificationBoxViewController>(loaded->getWindow()->contentViewController());
    ASSERT_TRUE(b);
    loaded->showNotificationWindow();
    ASSERT_EQ(b->subViews().size(), 1u);
    loaded->updateProgress("p", 42);
    EXPECT_EQ(b->subViews().at("p")->progressLabel->stringValue(), "42%");
    loaded->removeNotification("p");
    EXPECT_TRUE(b->subViews().empty());
    EXPECT_EQ(manager->count("removeJob p"), 1);

    // Another content: nothing is forwarded.
    loaded->getWindow()->setContentViewController(std::make_shared<ui::ViewController>());
    // The manager still lists p, so a refresh that reached the old box would bring the card back
    // and the removal after it would raise the count to 2.
    loaded->refreshNotifications();
    loaded->removeAllNotifications();
    EXPECT_EQ(manager->count("removeJob p"), 1);
}

} // namespace viewer::notificationviewstest
