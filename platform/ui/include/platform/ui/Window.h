#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Property.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class Alert;
class Screen;
class Toolbar;
class View;
class ViewController;
class WindowDelegate;
class WindowPeer;

// Style bits of a window.
enum WindowStyle : std::uint32_t {
    windowStyleBorderless = 0,
    windowStyleTitled = 1u << 0,
    windowStyleClosable = 1u << 1,
    windowStyleMiniaturizable = 1u << 2,
    windowStyleResizable = 1u << 3,
    windowStyleFullSizeContentView = 1u << 15,
};

// Window levels, in the order windows stack.
enum WindowLevel : int {
    windowLevelNormal = 0,
    windowLevelFloating = 3,
    windowLevelModalPanel = 8,
    windowLevelMainMenu = 24,
    windowLevelStatus = 25,
    windowLevelPopUpMenu = 101,
};

// A top-level window of the retained model. Its frame is the content rectangle in screen points (y up, primary
// screen's lower-left corner at the origin); the title bar is the back end's. A back end is attached when the
// window is first shown and mirrors every change from then on. Main thread only.
class Window : public std::enable_shared_from_this<Window> {
public:
    explicit Window(Rect contentRect = {{0, 0}, {480, 360}}, std::uint32_t styleMask = windowStyleTitled);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    [[nodiscard]] const std::string &title() const { return title_; }
    void setTitle(std::string title);

    [[nodiscard]] std::uint32_t styleMask() const { return styleMask_; }
    void setStyleMask(std::uint32_t mask);
    [[nodiscard]] bool isResizable() const { return (styleMask_ & windowStyleResizable) != 0; }
    [[nodiscard]] bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent);
    [[nodiscard]] bool isTitleHidden() const { return titleHidden_; }
    void setTitleHidden(bool hidden);
    // The standard close button: present with the closable style; it can be disabled.
    [[nodiscard]] bool hasCloseButton() const { return (styleMask_ & windowStyleClosable) != 0; }
    [[nodiscard]] bool isCloseButtonEnabled() const { return hasCloseButton() && closeButtonEnabled_; }
    void setCloseButtonEnabled(bool enabled);
    [[nodiscard]] bool isMovable() const { return movable_; }
    void setMovable(bool movable);
    // Whether the application's main menu is drawn inside this window, above its content (on desktops that show
    // it in no bar of their own); the content keeps its size.
    [[nodiscard]] bool showsMenuBar() const { return showsMenuBar_; }
    void setShowsMenuBar(bool shows);
    // Whether the application's main menu is offered as a menu button at the start of the window's toolbar (on
    // desktops without a menu bar of their own, for a window that shows no bar), with the same choices and
    // shortcuts.
    [[nodiscard]] bool showsMenuButton() const { return showsMenuButton_; }
    void setShowsMenuButton(bool shows);

    [[nodiscard]] Rect frame() const { return frame_; }
    // Moves the window: the desktop is asked to put it there (Placement::frame), kept within its screen's visible
    // frame, at once when it is shown, else when it is next shown.
    void setFrameOrigin(Point origin);
    [[nodiscard]] Size contentSize() const { return frame_.size; }
    // Clamped to the limits.
    void setContentSize(Size size);
    [[nodiscard]] Size contentMinSize() const { return minSize_; }
    void setContentMinSize(Size size);
    [[nodiscard]] Size contentMaxSize() const { return maxSize_; }
    void setContentMaxSize(Size size);
    // Centres the window a little above the middle of its screen's visible frame (the main screen's when off-screen)
    // and asks the desktop to centre it so: at once when it is shown, else when it is next shown.
    void center();
    // How the model asked the desktop to place the window, while the back end has not done it yet: centred on its
    // screen, or at its frame. The model's later request replaces an earlier one; the user's move withdraws it.
    enum class Placement { none, centered, frame };
    [[nodiscard]] Placement requestedPlacement() const { return requestedPlacement_; }
    // Back-end side: the request was carried out, or cannot be.
    void placementHandled() { requestedPlacement_ = Placement::none; }
    // Back-end side: the desktop put the window at |origin| (its window manager placed it, the user dragged it):
    // the frame follows, and the delegate hears of the move. Ignored while a placement the model asked for is
    // still to be carried out, whose place stands.
    void desktopMoved(Point origin);
    // The screen that holds the largest part of the window, or the main screen.
    [[nodiscard]] std::shared_ptr<Screen> screen() const;

    [[nodiscard]] int level() const { return level_; }
    void setLevel(int level);
    [[nodiscard]] Window *parentWindow() const;
    // Keeps the window above |parent| (null detaches it).
    void setParentWindow(const std::shared_ptr<Window> &parent);

    [[nodiscard]] std::shared_ptr<View> contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<View> view);
    [[nodiscard]] std::shared_ptr<ViewController> contentViewController() const { return contentViewController_; }
    // Makes the controller's view the content view (and calls its viewWillAppear()); null clears the content.
    void setContentViewController(std::shared_ptr<ViewController> controller);

    // The toolbar above the content (null: none). A window shows one toolbar at a time.
    [[nodiscard]] const std::shared_ptr<Toolbar> &toolbar() const { return toolbar_; }
    void setToolbar(std::shared_ptr<Toolbar> toolbar);
    // Called by the toolbar when its items or visibility changed.
    void toolbarChanged() { changed(Property::toolbar); }

    // The delegate is held weakly: once its owner lets it go, the window tells nobody.
    [[nodiscard]] std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }

    [[nodiscard]] bool isVisible() const { return visible_; }
    [[nodiscard]] bool isKeyWindow() const { return key_; }
    [[nodiscard]] bool isMiniaturized() const { return miniaturized_; }
    [[nodiscard]] bool isFullScreen() const { return fullScreen_; }

    // Shows the window in front and makes it key (the key window before it resigns).
    void makeKeyAndOrderFront();
    void orderFront();
    // Makes a shown window key (the key window before it resigns) without ordering it front; a hidden one stays as
    // it is.
    void makeKeyWindow();
    // The cursor |view| shows is to be set again (its cursor changed, or the pointer came in): the back end applies
    // it; counted for tests.
    void invalidateCursorRectsForView(View &view);
    [[nodiscard]] int cursorRectInvalidations() const { return cursorRectInvalidations_; }
    // Hides the window without closing it.
    void orderOut();
    // Closes: tells the delegate windowWillClose, then hides. A closed window can be shown again.
    void close();
    // The close button: nothing without an enabled close button or when the delegate refuses; else close().
    // Returns whether the window closed.
    bool performClose();
    void miniaturize();
    void deminiaturize();
    // Starts a transition into or out of full screen (ignored while one runs): windowWillEnter/ExitFullScreen, then,
    // once the desktop applied it, the new state and windowDidEnter/ExitFullScreen.
    void toggleFullScreen();
    [[nodiscard]] bool isInFullScreenTransition() const { return fullScreenTransition_.has_value(); }
    // The state a running transition goes to (true: into full screen); none outside a transition.
    [[nodiscard]] std::optional<bool> fullScreenTransitionTarget() const { return fullScreenTransition_; }
    // Back-end side: the desktop applied (or itself made) a full-screen change. Without a back end that applies it,
    // the window fills its screen's frame in full screen and gets its earlier frame back after.
    void fullScreenTransitionDidEnd(bool fullScreen);
    // Back-end side: the desktop gave the window this content size (in full screen, say) without the user resizing
    // it; no live-resize notices.
    void desktopResized(Size size);
    // The user resizing the window (ignored unless resizable; clamped to the limits). The first change of a burst
    // starts a live resize.
    void userResize(Size size);
    // The user's burst of size changes is over: ends the live resize, if one runs.
    void userEndLiveResize();
    [[nodiscard]] bool inLiveResize() const { return liveResizing_; }
    // The user moving the window (ignored unless movable).
    void userMove(Point origin);
    // The user (or the desktop) activating another window or this one: key state follows.
    void userChangedKey(bool key);
    // Starts a drag of the window by the user from a mouse-down |event| (a back end moves it; headless counts).
    void performWindowDrag(const MouseEvent &event);
    [[nodiscard]] int windowDragCount() const { return windowDrags_; }
    // A mouse event in content coordinates, sent to the view under it.
    void sendMouseEvent(const MouseEvent &event);
    // A key event addressed to this window: the application's local key monitors see it first; unless one keeps it
    // from the window, a key-down is offered to the content view's tree as a key equivalent (performKeyEquivalent),
    // then the window acts on it (Escape, key code 53, leaves full screen) and hands it to its first responder's
    // keyDown (whatever the event's type). Whether the window's widgets are still to get it: false when a monitor, a
    // key equivalent or the first responder took it.
    bool sendKeyEvent(const KeyEvent &event);
    // The view that takes the key events no monitor kept (held weakly; one no longer in this window takes none).
    void makeFirstResponder(const std::shared_ptr<View> &view);
    [[nodiscard]] std::shared_ptr<View> firstResponder() const;

    // Sheets: |alert| shown as a modal question of this window; returns at once, and |completion| gets the response
    // when the sheet ends (the back end's dialog answered, or endSheet()). A window holds one sheet: a second
    // while one is shown is answered stopResponse at once. Headless, the sheet waits for endSheet().
    static constexpr int stopResponse = -1000;
    void beginSheet(std::shared_ptr<Alert> alert, std::function<void(int response)> completion);
    [[nodiscard]] const std::shared_ptr<Alert> &attachedSheet() const { return sheet_; }
    // Ends the attached sheet with |response| (nothing when none is shown).
    void endSheet(int response);

    // Back-end side: the attached peer, or null (headless, or not yet shown).
    [[nodiscard]] WindowPeer *peer() const { return peer_.get(); }
    // Called by views of this window when a property changed.
    void viewChanged(View &view, Property property);

private:
    void changed(Property property);
    // The frame's origin becomes |origin|; the delegate hears of the move and of a change of screen.
    void moveOrigin(Point origin);
    void attachPeerIfNeeded();
    void becomeKey();
    void resignKey();

    std::string identifier_;
    std::string title_;
    std::uint32_t styleMask_;
    bool titlebarTransparent_ = false;
    bool titleHidden_ = false;
    bool closeButtonEnabled_ = true;
    bool movable_ = true;
    bool showsMenuBar_ = false;
    bool showsMenuButton_ = false;
    Rect frame_;
    Placement requestedPlacement_ = Placement::none;
    Size minSize_{0, 0};
    Size maxSize_{1e9, 1e9};
    int level_ = windowLevelNormal;
    std::weak_ptr<Window> parent_;
    std::shared_ptr<View> contentView_;
    std::weak_ptr<View> firstResponder_;
    std::shared_ptr<ViewController> contentViewController_;
    std::weak_ptr<WindowDelegate> delegate_;
    bool visible_ = false;
    bool key_ = false;
    bool miniaturized_ = false;
    bool fullScreen_ = false;
    std::optional<bool> fullScreenTransition_; // the state being entered
    bool liveResizing_ = false;
    int windowDrags_ = 0;
    int cursorRectInvalidations_ = 0;
    std::optional<Rect> frameBeforeFullScreen_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<Alert> sheet_;
    std::function<void(int)> sheetCompletion_;
    std::unique_ptr<WindowPeer> peer_;
};

} // namespace platform::ui
