/*
 * Exercises the window model and the views and controllers around it without a real desktop: calls
 * named for the user or the desktop stand in for outside input. Most window tests attach a
 * delegate that writes down each notice, then compare the list, so the order of notices is part of
 * what is checked. Later tests cover view controllers, mouse and modal handling, controls, text
 * ranges, alerts and window controllers. Windows, screens, the key window and responders live in
 * the shared application, which the fixture resets after each test.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include "platform/async/MainExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

// Logs each notice by name in one list, so tests can check order as well as presence. The
// allowClose flag is what it answers when asked whether the window may close.
class RecordingDelegate : public WindowDelegate {
public:
    bool allowClose = true;
    std::vector<std::string> calls;

    bool windowShouldClose(Window &) override {
        calls.emplace_back("shouldClose");
        return allowClose;
    }
    void windowWillClose(Window &) override { calls.emplace_back("willClose"); }
    void windowDidResize(Window &) override { calls.emplace_back("didResize"); }
    void windowDidMove(Window &) override { calls.emplace_back("didMove"); }
    void windowDidBecomeKey(Window &) override { calls.emplace_back("didBecomeKey"); }
    void windowDidResignKey(Window &) override { calls.emplace_back("didResignKey"); }
    void windowDidMiniaturize(Window &) override { calls.emplace_back("didMiniaturize"); }
    void windowDidDeminiaturize(Window &) override { calls.emplace_back("didDeminiaturize"); }
    void windowDidChangeScreen(Window &) override { calls.emplace_back("didChangeScreen"); }
};

class WindowModelTest : public ::testing::Test {
protected:
    // Without this, windows still listed, screens or an alert responder from one test would show
    // up in the next.
    void TearDown() override { Application::shared().resetForTesting(); }
};

TEST_F(WindowModelTest, CloseButtonAsksTheDelegateAndClosingTellsIt) {
    auto window = std::make_shared<Window>(Rect{{0, 0}, {300, 200}}, windowStyleTitled | windowStyleClosable);
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(window->isKeyWindow());

    delegate->allowClose = false;
    // A refusal makes performClose answer false and leaves the window on screen.
    EXPECT_FALSE(window->performClose());
    EXPECT_TRUE(window->isVisible());

    window->setCloseButtonEnabled(false);
    // Cleared so that the list shows only what the disabled button causes.
    delegate->calls.clear();
    EXPECT_FALSE(window->performClose());
    EXPECT_TRUE(delegate->calls.empty()) << "a disabled close button asks nobody";

    window->setCloseButtonEnabled(true);
    delegate->allowClose = true;
    delegate->calls.clear();
    EXPECT_TRUE(window->performClose());
    EXPECT_FALSE(window->isVisible());
    // The delegate is asked first, told of the closing next, and the window gives up key status
    // last. A handler of willClose therefore runs before didResignKey arrives.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldClose", "willClose", "didResignKey"}));

    // Closing in code does not ask, but still tells.
    window->makeKeyAndOrderFront();
    delegate->calls.clear();
    window->close();
    // Only the first notice is compared: "willClose" at the front shows that "shouldClose" did not
    // come before it.
    EXPECT_EQ(delegate->calls.front(), "willClose");
}

TEST_F(WindowModelTest, DelegatesWhoseOwnersLetGoHearNothing) {
    auto window = std::make_shared<Window>(
        Rect{{0, 0}, {300, 200}}, windowStyleTitled | windowStyleClosable | windowStyleResizable);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->allowClose = false;
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(window->performClose()) << "the delegate refuses while it lives";

    // The window does not keep its delegate alive. The weak pointer proves it: once the test lets
    // go, nothing else holds the object, so whoever sets a delegate must hold on to it.
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(window->delegate(), nullptr);
    // A delegate that has gone must not stop the window from working: the resize still takes
    // effect and there is simply nobody to tell.
    window->userResize({400, 300});
    EXPECT_EQ(window->contentSize(), (Size{400, 300}));
    EXPECT_TRUE(window->performClose()) << "nobody is left to refuse";
    EXPECT_FALSE(window->isVisible());

    struct CountingApplicationDelegate final : ApplicationDelegate {
        // The count lives outside the delegate, so it can still be read after the delegate is
        // destroyed.
        std::shared_ptr<int> calls;
        void applicationWillTerminate() override { ++*calls; }
        void applicationOpenUrls(const std::vector<std::string> &) override { ++*calls; }
    };
    auto calls = std::make_shared<int>(0);
    auto applicationDelegate = std::make_shared<CountingApplicationDelegate>();
    applicationDelegate->calls = calls;
    Application::shared().setDelegate(applicationDelegate);
    Application::shared().openUrls({"quorvel://start"});
    EXPECT_EQ(*calls, 1);
    // The application holds its delegate no more firmly than a window does. The second opening and
    // the termination then find nobody, and the count stays at 1.
    applicationDelegate.reset();
    Application::shared().openUrls({"quorvel://again"});
    Application::shared().terminate();
    EXPECT_EQ(*calls, 1);
}

TEST_F(WindowModelTest, WindowWithoutClosableStyleHasNoCloseButton) {
    auto window = std::make_shared<Window>(Rect{{0, 0}, {300, 200}}, windowStyleTitled);
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(window->hasCloseButton());
    // Without the closable style there is no button to press, so performClose answers false and
    // the window stays visible even though no delegate refused.
    EXPECT_FALSE(window->performClose());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowModelTest, ContentSizeStaysWithinLimitsAndUserResizeNeedsResizableStyle) {
    auto window = std::make_shared<Window>(Rect{{0, 0}, {300, 200}}, windowStyleTitled);
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    // Equal limits pin the size: 300 by 200 is raised to 800 by 600 as soon as they are set, with
    // no resize call, and the content view follows.
    window->setContentMinSize({800, 600});
    window->setContentMaxSize({800, 600});
    EXPECT_EQ(window->contentSize(), (Size{800, 600}));
    EXPECT_EQ(window->contentView()->frame().size, (Size{800, 600}));

    window->userResize({900, 700});
    EXPECT_EQ(window->contentSize(), (Size{800, 600})) << "not resizable";

    window->setStyleMask(windowStyleTitled | windowStyleResizable);
    // The maximum is widened after the style changes, because with both limits at 800 by 600 even
    // a resizable window could not move from that size.
    window->setContentMaxSize({1000, 1000});
    delegate->calls.clear();
    window->userResize({900, 2000});
    // Each side is limited on its own: 900 lies between 800 and 1000 and stays, while 2000 is cut
    // to 1000. The delegate hears of one resize, not of a separate correction.
    EXPECT_EQ(window->contentSize(), (Size{900, 1000}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didResize"}));
}

TEST_F(WindowModelTest, KeyWindowMovesAndTheFormerOneResigns) {
    auto first = std::make_shared<Window>();
    auto second = std::make_shared<Window>();
    auto d1 = std::make_shared<RecordingDelegate>();
    auto d2 = std::make_shared<RecordingDelegate>();
    first->setDelegate(d1);
    second->setDelegate(d2);
    first->makeKeyAndOrderFront();
    // There is one key window at a time, so making the second key takes the status from the first.
    second->makeKeyAndOrderFront();
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_EQ(d1->calls, (std::vector<std::string>{"didBecomeKey", "didResignKey"}));
    EXPECT_EQ(Application::shared().keyWindow(), second);

    // Miniaturizing the key window costs it key status first, so "didResignKey" comes before
    // "didMiniaturize". Bringing it back does not make it key again: no second "didBecomeKey"
    // follows.
    second->miniaturize();
    EXPECT_TRUE(second->isMiniaturized());
    second->deminiaturize();
    EXPECT_EQ(
        d2->calls, (std::vector<std::string>{"didBecomeKey", "didResignKey", "didMiniaturize", "didDeminiaturize"}));
}

TEST_F(WindowModelTest, CenterUsesTheVisibleFrameOfTheScreenAndScreenChangesAreReported) {
    // Two screens side by side. A loses 20 points of height in its visible frame, 780 instead of
    // 800, so centring by the full frame would give a different result.
    Application::shared().setScreens(
        {std::make_shared<Screen>("A", Rect{{0, 0}, {1000, 800}}, Rect{{0, 0}, {1000, 780}}),
         std::make_shared<Screen>("B", Rect{{1000, 0}, {1000, 800}}, Rect{{1000, 0}, {1000, 800}})});
    auto window = std::make_shared<Window>(Rect{{0, 0}, {400, 300}});
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    window->center();
    // The window is 400 wide on a visible width of 1000, so x is (1000 - 400) / 2 = 300. The exact
    // middle for y would be (780 - 300) / 2 = 240, and the window must sit higher than that.
    EXPECT_EQ(window->frame().origin.x, 300);
    EXPECT_GT(window->frame().origin.y, (780 - 300) / 2.0) << "a little above the middle";
    EXPECT_EQ(window->screen()->name(), "A");
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::centered) << "the desktop is asked to centre it";
    // Marks the request as carried out. Without it the next check could pass on the old request
    // and would not show that centring again makes a new one.
    window->placementHandled();
    window->center();
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::centered) << "again, though its frame is the same";
    window->setFrameOrigin(window->frame().origin);
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::centered) << "put back where it was centred";

    delegate->calls.clear();
    // Screen B starts at x = 1000, so an origin at 1200 puts the window there. A move by the user
    // also withdraws the pending request, which would otherwise pull the window back.
    window->userMove({1200, 100});
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::none) << "the place it was given stands";
    EXPECT_EQ(window->screen()->name(), "B");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didMove", "didChangeScreen"}));

    // The model's own move asks the desktop for that place; the desktop's moves are followed once it is done.
    window->setFrameOrigin({100, 100});
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::frame);
    delegate->calls.clear();
    // While a placement is pending, a position from the desktop may still be the old one. It is
    // ignored, without a notice, so that it cannot overwrite the place just asked for.
    window->desktopMoved({40, 40});
    EXPECT_EQ(window->frame().origin, (Point{100, 100})) << "the place asked for stands until it is carried out";
    EXPECT_TRUE(delegate->calls.empty());
    window->placementHandled();
    // With the request handled, the desktop's position is taken over. It lies on B again, hence
    // both notices, and following the desktop asks for no new placement.
    window->desktopMoved({1100, 40});
    EXPECT_EQ(window->frame().origin, (Point{1100, 40}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didMove", "didChangeScreen"}));
    EXPECT_EQ(window->requestedPlacement(), Window::Placement::none);

    // Removing the screen the window is on moves it to the main screen's.
    delegate->calls.clear();
    Application::shared().setScreens(
        {std::make_shared<Screen>("A", Rect{{0, 0}, {1000, 800}}, Rect{{0, 0}, {1000, 780}})});
    // The window was at x = 1100 on B, which is no longer listed. The delegate hears of the new
    // screen alone, with no "didMove" beside it.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didChangeScreen"}));
}

TEST_F(WindowModelTest, ContentViewControllerInstallsItsLazilyLoadedView) {
    // Counts loads and appearances apart, because installing the same controller again should
    // repeat the second but not the first.
    class Page : public ViewController {
    public:
        int loads = 0;
        int appearances = 0;
        void viewWillAppear() override { ++appearances; }

    protected:
        std::shared_ptr<View> loadView() override {
            ++loads;
            auto root = std::make_shared<View>(Rect{{0, 0}, {100, 100}});
            auto label = TextField::label("hello");
            label->setIdentifier("greeting");
            root->addSubview(label);
            return root;
        }
    };
    auto window = std::make_shared<Window>(Rect{{0, 0}, {640, 480}});
    auto page = std::make_shared<Page>();
    // Installed twice on purpose: the view is loaded once and reused, while viewWillAppear runs
    // each time, which gives 1 and 2.
    window->setContentViewController(page);
    window->setContentViewController(page);
    EXPECT_EQ(page->loads, 1);
    EXPECT_EQ(page->appearances, 2);
    EXPECT_EQ(window->contentView(), page->view());
    // The loaded view was 100 by 100; the window stretches it to its own content size.
    EXPECT_EQ(window->contentView()->frame().size, (Size{640, 480})) << "content view fills the window";
    // Holding the label here lets the test ask for its window after the view has been taken out.
    auto label = window->contentView()->find<TextField>("greeting");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->window(), window.get());

    // Removing the controller still leaves the window with a content view, one without the old
    // label. The label is cut off from the window and must not answer with a stale pointer.
    window->setContentViewController(nullptr);
    EXPECT_EQ(window->contentView()->findView("greeting"), nullptr);
    EXPECT_EQ(label->window(), nullptr);
}

TEST_F(WindowModelTest, MouseEventsReachTheTopmostViewAndModalSessionsBlockOtherWindows) {
    // Counts the presses that land on it, so the tests can tell which of two overlapping views was
    // hit.
    class Catcher : public View {
    public:
        using View::View;
        int downs = 0;
        void mouseDown(const MouseEvent &) override { ++downs; }
    };
    auto window = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
    auto below = std::make_shared<Catcher>(Rect{{0, 0}, {200, 200}});
    auto above = std::make_shared<Catcher>(Rect{{50, 50}, {50, 50}});
    window->contentView()->addSubview(below);
    // Added last, so it lies on top. It covers 50 to 100 both ways: the press at 60, 60 is its
    // own, while 10, 10 falls to the view below.
    window->contentView()->addSubview(above);
    window->sendMouseEvent({MouseEvent::Type::leftMouseDown, {60, 60}});
    window->sendMouseEvent({MouseEvent::Type::leftMouseDown, {10, 10}});
    EXPECT_EQ(above->downs, 1);
    EXPECT_EQ(below->downs, 1);
    above->setHidden(true);
    window->sendMouseEvent({MouseEvent::Type::leftMouseDown, {60, 60}});
    EXPECT_EQ(below->downs, 2) << "hidden views take no clicks";

    auto modal = std::make_shared<Window>();
    // Queued before the session starts because runModal does not return until the session ends.
    // The task runs inside it, finds that a press on the other window does not arrive, and then
    // closes the modal window; without that closing the test would hang.
    platform::async::MainExecutor::shared().post([&] {
        window->sendMouseEvent({MouseEvent::Type::leftMouseDown, {10, 10}});
        EXPECT_EQ(below->downs, 2);
        modal->close();
    });
    EXPECT_EQ(Application::shared().runModal(modal), Application::modalResponseStop);
    EXPECT_EQ(Application::shared().modalWindow(), nullptr) << "closing the modal window ends its session";
    window->sendMouseEvent({MouseEvent::Type::leftMouseDown, {10, 10}});
    // The same press counts again, which shows that it was the session and not the window that
    // held it back.
    EXPECT_EQ(below->downs, 3);
}

TEST_F(WindowModelTest, ControlsFollowTheUser) {
    auto checkbox = Button::checkbox("Upload logs");
    int actions = 0;
    // Three clicks but two actions: the click on the disabled box neither turns it over nor sends
    // anything.
    checkbox->setAction([&](Control &) { ++actions; });
    checkbox->performClick();
    EXPECT_EQ(checkbox->state(), ControlState::on);
    checkbox->performClick();
    EXPECT_EQ(checkbox->state(), ControlState::off);
    checkbox->setEnabled(false);
    checkbox->performClick();
    EXPECT_EQ(checkbox->state(), ControlState::off);
    EXPECT_EQ(actions, 2);

    auto field = std::make_shared<TextField>();
    std::string typed;
    // Called with the field after its text has changed, so reading the field gives the new value.
    field->setOnTextChange([&](TextField &f) { typed = f.stringValue(); });
    EXPECT_TRUE(field->userType("https://example.com"));
    EXPECT_EQ(typed, "https://example.com");
    auto label = TextField::label("fixed");
    // A label is a text field that takes no typing: the call answers false and the text stays.
    EXPECT_FALSE(label->userType("changed"));
    EXPECT_EQ(label->stringValue(), "fixed");

    auto popUp = std::make_shared<PopUpButton>();
    popUp->addItem("English");
    popUp->addItem("Français");
    std::string chosen;
    // The cast holds because this action is set on a pop-up button alone. The selection has
    // already moved when the action runs, so the title read is that of the new item.
    popUp->setAction([&](Control &c) { chosen = static_cast<PopUpButton &>(c).selectedItem()->title; });
    popUp->userSelect(1);
    EXPECT_EQ(chosen, "Français");
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
}

TEST_F(WindowModelTest, SwitchTurnsOverAndFieldCommandsGoToTheirHandlerFirst) {
    auto toggle = std::make_shared<Switch>();
    std::vector<ControlState> seen;
    toggle->setAction([&](Control &c) { seen.push_back(static_cast<Switch &>(c).state()); });
    toggle->performClick();
    toggle->performClick();
    // A state set by the program sends no action, so mixed never shows up in the list. The click
    // after it goes to on, and the last one does nothing because the switch is disabled.
    toggle->setState(ControlState::mixed);
    toggle->performClick();
    toggle->setEnabled(false);
    toggle->performClick();
    EXPECT_EQ(seen, (std::vector<ControlState>{ControlState::on, ControlState::off, ControlState::on}));

    // Return goes to the handler as insertNewline; only a command it leaves sends the action and ends editing.
    auto field = std::make_shared<TextField>();
    std::vector<std::string> calls;
    // Captured by reference, so the same handler first takes the newline and later leaves it.
    bool takeNewline = true;
    field->setAction([&](Control &) { calls.emplace_back("action"); });
    field->setOnEndEditing([&](TextField &) { calls.emplace_back("endEditing"); });
    // Returning true means the command is dealt with, and the field then does nothing more for it.
    // Any command but the newline is always left.
    field->setCommandHandler([&](TextField &, TextCommand command) {
        calls.push_back("command " + std::to_string(static_cast<int>(command)));
        return command == TextCommand::insertNewline && takeNewline;
    });
    field->userCommit();
    EXPECT_FALSE(field->userCommand(TextCommand::cancelOperation));
    takeNewline = false;
    field->userCommit();
    field->userEndEditing();
    // The first commit is taken, so it leaves just "command 0". The cancel is refused and sends no
    // action. The second commit is refused too, so the field goes on to its action and the end of
    // editing. The last entry comes from userEndEditing, which asks no handler.
    EXPECT_EQ(
        calls, (std::vector<std::string>{"command 0", "command 3", "command 0", "action", "endEditing", "endEditing"}));
}

TEST_F(WindowModelTest, TextViewRangesCountCharactersNotBytes) {
    TextView view;
    // The link is given as start 5 and length 5, which covers "Terms". In UTF-8 the é takes two
    // bytes, so the text has 11 bytes but 10 characters, and counting bytes would shift the link
    // by one.
    view.setAttributedString("Café Terms", {{5, 5, "https://example.com/terms"}}, Font::systemFont(13));
    EXPECT_EQ(view.length(), 10u);
    EXPECT_EQ(view.substring(5, 5), "Terms");
    EXPECT_EQ(view.substring(0, 4), "Café");
    std::string clicked;
    view.setOnLinkClicked([&](const TextView::Link &link) { clicked = link.url; });
    // Links are addressed by their place in the list. With a single link, index 1 is out of range
    // and answers false without calling the handler.
    EXPECT_TRUE(view.userClickLink(0));
    EXPECT_FALSE(view.userClickLink(1));
    EXPECT_EQ(clicked, "https://example.com/terms");
}

TEST_F(WindowModelTest, AlertsAreAnsweredByTheResponderHeadless) {
    Alert alert;
    alert.addButton("ReConnect");
    alert.addButton("Cancel");
    // With two buttons the last is the second, one above the first button's value. A headless run
    // thus gets an answer instead of waiting for a user.
    EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn + 1) << "without a responder: the last button";
    std::string asked;
    // Receives the alert itself, so it can read the message as it stands when the alert runs,
    // including a text set after the responder.
    Application::shared().setAlertResponder([&](Alert &a) {
        asked = a.messageText;
        return Alert::firstButtonReturn;
    });
    alert.messageText = "Reconnect?";
    EXPECT_EQ(alert.runModal(), Alert::firstButtonReturn);
    EXPECT_EQ(asked, "Reconnect?");
}

TEST_F(WindowModelTest, WindowControllerLoadsItsWindowOnceOnFirstUse) {
    // Logs the loading hooks in order. The window is made by loadWindow and not by the
    // constructor, so a controller costs no window until one is asked for.
    class Controller : public WindowController {
    public:
        std::vector<std::string> steps;

    protected:
        std::shared_ptr<Window> loadWindow() override {
            steps.emplace_back("load");
            return std::make_shared<Window>();
        }
        void windowWillLoad() override { steps.emplace_back("willLoad"); }
        void windowDidLoad() override {
            steps.emplace_back("didLoad");
            (void)window(); // re-entry during loading gives the window, loads nothing more
        }
    };
    Controller controller;
    // This question must not itself trigger loading, or the steps below would begin too early.
    EXPECT_FALSE(controller.isWindowLoaded());
    controller.showWindow();
    // The second call shows the window already loaded; a repeated load would add further steps to
    // the list.
    controller.showWindow();
    EXPECT_EQ(controller.steps, (std::vector<std::string>{"willLoad", "load", "didLoad"}));
    EXPECT_TRUE(controller.window()->isVisible());
    // A copy of the list, so both iterators below come from the same container.
    auto windows = Application::shared().windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), controller.window()), windows.end());
}

} // namespace
