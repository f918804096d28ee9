/*
 * Gives the viewer a full set of windows and managers that exist only in memory. The factory hands
 * out the settings, file, performance and monitor windows it holds as members, so a test can
 * script them beforehand and inspect them later. The layout manager owns the list of streaming
 * windows and plays the cycle of requesting, receiving and completing a display layout. CallLog is
 * the shared base that keeps each object's own calls in order, while a journal passed to several
 * streaming windows keeps the order across them.
 */
#pragma once

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerViewController.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/ISelectedMonitorsWindowController.h"
#include "viewer/ISessionAlertWindowController.h"
#include "viewer/IStreamingPerformanceWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"

#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/FileJobItem.h"
#include "protocols/PrintJobItem.h"

#include "viewer/IWindowControllerFactory.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Scriptable stand-ins for the viewer's layout, settings and notification windows: each records its calls by name
// and answers what a test sets. Main thread only, except that the call logs, the notification manager and the
// streaming windows' transition texts may be written from any thread.
namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A call is one string, its name followed by the arguments worth checking. The lock is not
// recursive, so no method here may call another one while holding it.
struct CallLog {
    std::vector<std::string> calls;
    mutable std::mutex callsMutex;
    void note(std::string call) {
        std::lock_guard lock(callsMutex);
        calls.push_back(std::move(call));
    }
    // Copies under the lock, so a test can compare the whole list while calls are still being
    // added.
    [[nodiscard]] std::vector<std::string> snapshot() const {
        std::lock_guard lock(callsMutex);
        return calls;
    }
    // Compares whole strings, arguments included. After "refreshRegionalSettings 1" was noted,
    // asking for "refreshRegionalSettings" gives false.
    [[nodiscard]] bool called(const std::string &call) const {
        std::lock_guard lock(callsMutex);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Whole strings again: two "show" and one "closeWindow" give 2 for "show".
    [[nodiscard]] std::size_t count(const std::string &call) const {
        std::lock_guard lock(callsMutex);
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Empties this object's calls only. A streaming window's transitions and journal keep their
    // contents.
    void clearCalls() {
        std::lock_guard lock(callsMutex);
        calls.clear();
    }
};

// A streaming window without a platform window: records what the viewer asks of it; its transition texts are kept
// as "show|text|progress" lines, the last one in transition(). Given a journal, it also writes every call there as
// "<id> <call>" (transitions as "showTransitionMessage 1 'text' 1"), so the windows of one test share one order.
// Its answers are the fields below; full screen is entered and left at once.
class FakeStreamingWindowController : public IStreamingWindowController, public CallLog {
public:
    // The journal may be null, which leaves the window with its own call log only.
    FakeStreamingWindowController(
        std::string id, bool main, std::shared_ptr<std::vector<std::string>> journal = nullptr)
        : id_(std::move(id)), main_(main), journal_(std::move(journal)) {}

    // Starts hidden; showWindow() sets it and close() clears it.
    bool visible = false;
    bool fullscreen = false;
    bool miniaturized = false;
    // Set by close() and not reset by a later showWindow(), so it tells whether the window was
    // ever closed.
    bool closed = false;
    bool stopStreamingOnClose = true;
    bool toolbarVisible = true;
    bool acceptsToolbarVisibility = true;
    // Zero until updateStreamingViewSize() or a test sets it. |contentSize| is not touched by that
    // call and has to be set separately.
    platform::ui::Size viewSize{};
    platform::ui::Size contentSize{};
    platform::ui::Rect location{{0, 0}, {800, 600}};
    int level = 0;
    ScreenEntity screen;
    // The thread that last left full screen.
    std::thread::id fullscreenThread;

    // Guarded by the mutex of the call log, since transition texts may come from another thread.
    [[nodiscard]] std::vector<std::string> transitions() const {
        std::lock_guard lock(callsMutex);
        return transitions_;
    }
    // The empty string stands for "no transition yet", so the caller need not check the list
    // first.
    [[nodiscard]] std::string transition() const {
        std::lock_guard lock(callsMutex);
        return transitions_.empty() ? std::string() : transitions_.back();
    }

    std::string controllerId() const override { return id_; }
    bool isMainWindow() const override { return main_; }
    bool shouldStopStreamingOnClose() const override { return stopStreamingOnClose; }
    // Only recorded; stopStreamingOnClose keeps the value a test gave it.
    void prepareForClose() override { record("prepareForClose"); }
    void enterFullscreen(const ScreenEntity &on) override {
        // The two logs differ on purpose here: the call log gets the bare name, so
        // called("enterFullscreen") works for any screen, while the journal line also carries the
        // screen's name.
        note("enterFullscreen");
        journal("enterFullscreen " + on.screenName);
        fullscreen = true;
    }
    void exitFullscreen() override {
        record("exitFullscreen");
        fullscreen = false;
        // Lets a test check on which thread the viewer left full screen.
        fullscreenThread = std::this_thread::get_id();
    }
    // Kept out of |calls|: a test finds it in transitions() or in the journal, and
    // called("showTransitionMessage") stays false.
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override {
        journal("showTransitionMessage " + std::to_string(show) + " '" + text + "' " + std::to_string(showProgress));
        transition(show, text, showProgress);
    }
    void updateTransitionMessage(const std::string &text, bool showProgress) override {
        journal("updateTransitionMessage '" + text + "' " + std::to_string(showProgress));
        // An update counts as shown, so "Wait" without progress is stored as "1|Wait|0", just like
        // a show with the same text.
        transition(true, text, showProgress);
    }
    platform::ui::Size streamingViewSize() const override { return viewSize; }
    platform::ui::Size contentViewSize() const override { return contentSize; }
    platform::ui::Rect windowLocation() const override { return location; }
    int windowLevel() const override { return level; }
    void centerWindow(const std::shared_ptr<platform::ui::Window> &) override { record("centerWindow"); }
    bool updateStreamingViewSize(platform::ui::Size size, bool) override {
        // The casts keep the record free of decimals, as in "updateStreamingViewSize 1024x768".
        // The size stored below is the one passed in, without this conversion.
        record(
            "updateStreamingViewSize " + std::to_string(static_cast<long long>(size.width)) + "x" +
            std::to_string(static_cast<long long>(size.height)));
        viewSize = size;
        return true;
    }
    // Zero means that the window has no title bar or toolbar height to add to its content.
    [[nodiscard]] double heightOutsideContentView() const override { return 0; }
    [[nodiscard]] platform::ui::Rect displayFrame() const override {
        // In full screen the frame of |screen| counts, so set |screen| before relying on it.
        // Otherwise the frame starts at 0,0 with contentSize: a content of 640 by 480 gives that
        // size even while |location| says 800 by 600.
        return fullscreen ? screen.frame() : platform::ui::Rect{{0, 0}, contentSize};
    }
    // This and setCursor() leave no trace on the window; the layout manager below notes its own
    // cursor calls.
    void updateCursor(const std::shared_ptr<platform::ui::Image> &, int, int, int, int) override {}
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override {}
    void refreshToolbar() override { record("refreshToolbar"); }
    void updateUsername(const std::string &to) override { record("updateUsername " + to); }
    bool setToolbarVisibility(bool isVisible) override {
        // Recorded before the answer is decided, so a refused request shows up too.
        record("setToolbarVisibility " + std::to_string(isVisible));
        if (acceptsToolbarVisibility) {
            toolbarVisible = isVisible;
        }
        return acceptsToolbarVisibility;
    }
    void setAllToolBarItemsEnabled(bool to) override { record("setAllToolBarItemsEnabled " + std::to_string(to)); }
    void setToolbarRelativeMouseMode(bool, const std::string &) override {}
    bool isToolbarVisible() const override { return toolbarVisible; }

    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    bool isFullscreen() const override { return fullscreen; }
    double backingScaleFactor() const override { return 1.0; }
    bool isPortrait() const override { return false; }
    ScreenEntity currentScreen() const override { return screen; }
    platform::ui::Rect windowFrame() const override { return location; }
    void showWindow() override {
        record("showWindow");
        visible = true;
    }
    // Hides the window as well, so isVisible() is false afterwards.
    void close() override {
        record("close");
        closed = true;
        visible = false;
    }
    void center() override { record("center"); }
    void makeKeyAndOrderFront() override { record("makeKeyAndOrderFront"); }

    std::shared_ptr<platform::ui::View> getStreamingView() const override { return nullptr; }
    // Falls back to the id, so windows with different ids have different screen names even when a
    // test sets no screens.
    std::string getScreenName() const override { return screen.screenName.empty() ? id_ : screen.screenName; }
    platform::ui::Point getScreenOrigin() const override { return screen.screenFrame.origin; }
    std::shared_ptr<protocols::DisplayHead> getRequestedDisplayHead() const override { return requested_; }
    // Not recorded. The head is read back through the getter, and null clears it.
    void setRequestedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override { requested_ = head; }
    std::shared_ptr<protocols::DisplayHead> getReceivedDisplayHead() const override { return received_; }
    void setReceivedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override { received_ = head; }
    void *getDisplayBufferPointer() const override { return nullptr; }
    void redrawStreamingView() override {}
    void setDisplayBufferFrame(const platform::ui::Rect &) override {}

private:
    // note() has released the mutex by the time journal() takes it. Holding it across both calls
    // would deadlock, because std::mutex cannot be locked twice by one thread.
    void record(const std::string &call) {
        note(call);
        journal(call);
    }
    void journal(const std::string &call) {
        // Without a journal there is nothing to write and the lock is not taken.
        if (journal_) {
            std::lock_guard lock(callsMutex);
            journal_->push_back(id_ + " " + call);
        }
    }
    void transition(bool show, const std::string &text, bool showProgress) {
        std::lock_guard lock(callsMutex);
        // Showing "Wait" with progress gives "1|Wait|1", and hiding with an empty text gives
        // "0||0".
        transitions_.push_back(std::to_string(show) + "|" + text + "|" + std::to_string(showProgress));
    }

    std::string id_;
    bool main_;
    std::shared_ptr<std::vector<std::string>> journal_;
    std::vector<std::string> transitions_;
    std::shared_ptr<protocols::DisplayHead> requested_;
    std::shared_ptr<protocols::DisplayHead> received_;
};

// Keeps the state of a layout request the way the viewer drives it: a resolution is requested, a
// request is begun and sent, the received layout is spread over the windows, and the request is
// then completed or abandoned. Tests may set any of the fields directly to start in the middle of
// that cycle.
class FakeDisplayLayoutManager : public IDisplayLayoutManager, public CallLog {
public:
    std::vector<std::shared_ptr<IStreamingWindowController>> windows;
    // Becomes |current| only in completeDisplayLayoutRequest(); until then the two may differ.
    std::shared_ptr<const ViewerDisplayResolution> requested;
    std::shared_ptr<const ViewerDisplayResolution> current;
    std::shared_ptr<const ViewerDisplayResolution> max;
    std::shared_ptr<protocols::DisplayLayout> received;
    // Set by beginDisplayLayoutRequest() and cleared by completing or abandoning. While it is set,
    // multi-screen requests are ignored.
    bool inProgress = false;
    bool refusesRequests = false;
    bool multiMonitor = false;
    std::vector<ScreenEntity> multiMonitorScreens;
    // The value windowed doubles as "not set": getFullScreenMode() then works the mode out from
    // the windows.
    protocols::FullScreenMode mode = protocols::FullScreenMode::windowed;
    bool toolbarsAccept = true;
    // What createMainController() puts in place of the windows; none keeps the window list empty.
    std::function<std::shared_ptr<IStreamingWindowController>()> makeMainWindow = [this] {
        // Counts up before use, so the first window is "main-1" and the next "main-2", which lets
        // a test tell a recreated window from the old one. The captured |this| stays right because
        // the mutex in CallLog keeps the manager from being copied or moved.
        return std::make_shared<FakeStreamingWindowController>("main-" + std::to_string(++made), true);
    };
    // What getDisplayLayoutPair() answers.
    std::shared_ptr<protocols::DisplayLayoutPair> layoutPair;
    // Weak, so this object does not keep the viewer alive; a test has to lock it and check the
    // result.
    std::weak_ptr<IViewerManager> viewerManager;
    // Also usable by a test to see how many main windows the default maker has built.
    int made = 0;

    void configure(const std::shared_ptr<IViewerManager> &v) override {
        note("configure");
        viewerManager = v;
    }
    void setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> r) override {
        note("setRequestedDisplayResolution");
        requested = std::move(r);
    }
    std::shared_ptr<IStreamingWindowController> mainWindowController() override {
        // The first window that calls itself main wins; without one the answer is null, which
        // callers in this class check for.
        for (auto &w : windows) {
            if (w->isMainWindow()) {
                return w;
            }
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> windowControllers() override { return windows; }
    std::shared_ptr<const ViewerDisplayResolution> currentDisplayResolution() override { return current; }
    std::shared_ptr<const ViewerDisplayResolution> maxDisplayResolution() override { return max; }
    bool isRequestDisplayLayoutInProgress() override { return inProgress; }
    bool isMainWindowVisible() override {
        // No main window counts as not visible.
        auto main = mainWindowController();
        return main && main->isVisible();
    }
    bool isMultiMonitorMode() override { return multiMonitor; }
    std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override {
        note("getDisplayLayoutPair " + std::to_string(multiScreens));
        return layoutPair;
    }
    // What the next requests throw, when set (the adapter's refusal or a missing adapter).
    std::optional<std::string> requestError;
    // Follows the real manager's refusals: a single-screen request in multi-monitor mode, a multi-screen one while
    // a change is in progress or for fewer than two screens are ignored ("... ignored").
    void sendRequestNewLayout(bool multiScreens) override {
        // With multiScreens set, no change in progress and two screens, the request goes ahead;
        // with one screen it is ignored. A single-screen request looks at multiMonitor alone, so a
        // change in progress does not stop it.
        const bool ignored = multiScreens ? inProgress || multiMonitorScreens.size() < 2 : multiMonitor;
        // Noted before the early return and the throw, so ignored and failing requests are visible
        // as well.
        note("sendRequestNewLayout " + std::to_string(multiScreens) + (ignored ? " ignored" : ""));
        if (ignored) {
            return;
        }
        // Checked after the ignored case, so an ignored request does not throw. The text stays set
        // and later requests throw too, until the test resets it. The earlier layout survives a
        // throw.
        if (requestError) {
            throw ViewerError::error(*requestError);
        }
        // An accepted request drops the old layout, so receivedDisplayLayout() is null until an
        // update brings a new one.
        received.reset();
    }
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) override {
        note("updateReceivedDisplayLayout");
        received = layout;
        // Head i goes to window i.
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // With three windows and two heads, the third window gets null, which clears a head
            // left from an earlier layout. Heads beyond the last window are not handed out, and a
            // null layout clears every window.
            windows[i]->setReceivedDisplayHead(layout && i < layout->heads.size() ? layout->heads[i] : nullptr);
        }
        // Returns all windows, including those that were given no head.
        return windows;
    }
    // Not noted, unlike completing and abandoning; check inProgress instead.
    void beginDisplayLayoutRequest() override { inProgress = true; }
    void completeDisplayLayoutRequest() override {
        note("completeDisplayLayoutRequest");
        inProgress = false;
        // Copies the request even when it is null, so completing without a requested resolution
        // clears |current|.
        current = requested;
    }
    void abandonDisplayLayoutRequest() override {
        note("abandonDisplayLayoutRequest");
        // |current| and |requested| both stay as they were; only the progress flag ends.
        inProgress = false;
    }
    // What a failed update says of the request: refused when set.
    bool restoreDisplayLayoutOfRefusedRequest() override { return refusesRequests; }
    std::shared_ptr<protocols::DisplayLayout> receivedDisplayLayout() override { return received; }
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override {
        note("updateCursor");
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override { note("setCursor"); }
    // |mode| when a test sets one; otherwise derived from the windows as the real manager does.
    protocols::FullScreenMode getFullScreenMode() override {
        // A mode set by the test is returned before the windows are looked at, so it holds even
        // with an empty list.
        if (mode != protocols::FullScreenMode::windowed) {
            return mode;
        }
        auto main = mainWindowController();
        // Only the main window decides whether this is full screen; the state of the other windows
        // is not asked for.
        if (!main || !main->isFullscreen()) {
            return protocols::FullScreenMode::windowed;
        }
        // With the main window in full screen, one window gives fullscreen and two or more give
        // fullscreenMultiMonitor.
        return windows.size() > 1 ? protocols::FullScreenMode::fullscreenMultiMonitor
                                  : protocols::FullScreenMode::fullscreen;
    }
    void refreshAllToolbars() override { note("refreshAllToolbars"); }
    // On every window, as the real manager does; true when every window and the manager's own flag accepted.
    bool setToolbarVisibility(bool isVisible) override {
        note("setToolbarVisibility " + std::to_string(isVisible));
        // Starts from the manager's own flag, so false there makes the result false although the
        // windows are still told.
        bool all = toolbarsAccept;
        for (auto &w : windows) {
            // The call stands left of && so that it runs for each window. With |all| first, one
            // refusal would stop the evaluation and the windows after it would never hear of the
            // change.
            all = w->setToolbarVisibility(isVisible) && all;
        }
        return all;
    }
    // Noted on the manager only and not forwarded, so the windows' logs show no updateUsername
    // from here.
    void updateUsername(const std::string &to) override { note("updateUsername " + to); }
    void setAllToolBarItemsEnabled(bool to) override { note("setAllToolBarItemsEnabled " + std::to_string(to)); }
    bool areAllToolbarsVisible() override {
        // std::all_of is true for an empty range, so without this check a manager with no windows
        // would claim visible toolbars.
        return !windows.empty() &&
               std::all_of(windows.begin(), windows.end(), [](const auto &w) { return w->isToolbarVisible(); });
    }
    void setToolbarRelativeMouseMode(bool to, const std::string &text) override {
        note("setToolbarRelativeMouseMode " + std::to_string(to) + " " + text);
    }
    void closeAllWindowControllers(bool stopStreaming) override {
        note("closeAllWindowControllers " + std::to_string(stopStreaming));
        // Drops the windows without calling close() on them. A test that still holds one sees
        // |closed| unchanged.
        windows.clear();
    }
    // Keeps the main window, closes and drops the others.
    void closeSecondaryWindowControllers() override {
        note("closeSecondaryWindowControllers");
        // The predicate also does the closing: std::erase_if applies it once to each window, so no
        // window is closed twice, and those for which it returns true leave the list.
        std::erase_if(windows, [](const auto &w) {
            if (w->isMainWindow()) {
                return false;
            }
            // Told to prepare first, so the window's log shows prepareForClose ahead of close.
            w->prepareForClose();
            w->close();
            return true;
        });
    }
    void centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &) override {
        note("centerWindowOnMainWindow");
    }
    // The origin of the last createMainController() (none: the window places itself).
    std::optional<platform::ui::Point> mainControllerOrigin;
    void createMainController(std::optional<platform::ui::Point> origin, platform::ui::Size size) override {
        mainControllerOrigin = origin;
        // The note carries only the size, cut to whole numbers, as in "createMainController
        // 800x600"; the origin is kept in the field above.
        note("createMainController " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // Old windows go without close() being called, so the list holds at most the new main
        // window afterwards.
        windows.clear();
        // An empty function and one that returns null both end here, with no window in the list.
        if (auto window = makeMainWindow ? makeMainWindow() : nullptr) {
            windows.push_back(std::move(window));
        }
    }
    // Not noted. The screens stored here are what sendRequestNewLayout() counts, so entering with
    // one screen makes multi-screen requests ignored.
    void enterMultiMonitorMode(std::vector<ScreenEntity> screens) override {
        multiMonitor = true;
        multiMonitorScreens = std::move(screens);
    }
    void exitMultiMonitorMode() override {
        multiMonitor = false;
        // Cleared with the flag, so a multi-screen request after leaving the mode is ignored.
        multiMonitorScreens.clear();
    }
};

class FakeSelectedMonitorsWindowController : public ISelectedMonitorsWindowController, public CallLog {
public:
    // False plays a window that could not be presented; the attempt is noted either way.
    bool presents = true;
    void configure(const std::shared_ptr<IViewerManager> &) override { note("configure"); }
    bool presentSelectedMonitorsWindow() override {
        note("presentSelectedMonitorsWindow");
        return presents;
    }
    void closeWindow() override { note("closeWindow"); }
};

class FakeUserSettingsWindowController : public IUserSettingsWindowController, public CallLog {
public:
    // The sidebar entries of the last configure(); a second call replaces them rather than adding
    // to them.
    std::vector<SidebarButtonConfiguration> configurations;
    bool shows = true;
    void configure(const std::shared_ptr<IViewerManager> &, std::vector<SidebarButtonConfiguration> c) override {
        note("configure");
        configurations = std::move(c);
    }
    // The size is ignored, and the call is noted even when |shows| makes the answer false.
    bool show(platform::core::Size) override {
        note("show");
        return shows;
    }
    void closeWindow() override { note("closeWindow"); }
    void refreshGeneralSettings() override { note("refreshGeneralSettings"); }
    void refreshDisplaySettings() override { note("refreshDisplaySettings"); }
    void refreshAudioVideoSettings() override { note("refreshAudioVideoSettings"); }
    void refreshKeyboardSettings() override { note("refreshKeyboardSettings"); }
    void refreshRegionalSettings(bool isHidden) override {
        // Hidden settings give "refreshRegionalSettings 1" and shown ones "refreshRegionalSettings
        // 0".
        note("refreshRegionalSettings " + std::to_string(isHidden));
    }
};

class FakeStreamingPerformanceWindowController : public IStreamingPerformanceWindowController, public CallLog {
public:
    // The answer of showStreamingPerformanceWindow(); nothing tracks whether the window is open.
    bool shows = true;
    void
    configure(const std::shared_ptr<IViewerManager> &, const std::shared_ptr<protocols::ProtocolAdapter> &) override {
        note("configure");
    }
    bool showStreamingPerformanceWindow() override {
        note("showStreamingPerformanceWindow");
        return shows;
    }
    void closeStreamingPerformanceWindow() override { note("closeStreamingPerformanceWindow"); }
};

// Any thread: the viewer adds jobs from the adapter's callbacks.
class FakeNotificationManager : public INotificationManager, public CallLog {
public:
    // Keeps every job added, in order, even when two share an id. Use printJobsNow() while the
    // viewer may still be adding.
    std::vector<std::shared_ptr<protocols::PrintJobItem>> printJobs;
    std::vector<std::shared_ptr<ViewerInfoJobItem>> infoJobs;
    // Set by adding a print or info job and cleared by onNotificationShown() alone.
    bool unread = false;
    // Separate from the mutex of the call log. The methods below call note() before they lock this
    // one, so the two are never held together.
    mutable std::mutex jobsMutex;

    // Copies the list but not the jobs: the pointers still lead to the same objects.
    [[nodiscard]] std::vector<std::shared_ptr<ViewerInfoJobItem>> infoJobsNow() const {
        std::lock_guard lock(jobsMutex);
        return infoJobs;
    }
    [[nodiscard]] std::vector<std::shared_ptr<protocols::PrintJobItem>> printJobsNow() const {
        std::lock_guard lock(jobsMutex);
        return printJobs;
    }

    void configure(const std::shared_ptr<IViewerManager> &, const std::shared_ptr<IPopupWindowController> &) override {
        note("configure");
    }
    // Kept in printJobs and not noted, so look for the job there and not in the call log.
    void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) override {
        std::lock_guard lock(jobsMutex);
        printJobs.push_back(item);
        unread = true;
    }
    void clearAllJobs() override {
        // Both lists are emptied below, while |unread| keeps its value and hasNotifications()
        // answers as before.
        note("clearAllJobs");
        std::lock_guard lock(jobsMutex);
        printJobs.clear();
        infoJobs.clear();
    }
    void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) override {
        std::lock_guard lock(jobsMutex);
        infoJobs.push_back(item);
        unread = true;
    }
    void removeInfoJob(const std::string &id) override {
        std::lock_guard lock(jobsMutex);
        // Removes every info job with this id; an unknown id changes nothing. Print jobs are not
        // searched.
        std::erase_if(infoJobs, [&](const auto &job) { return job->id() == id; });
    }
    bool hasNotifications() override {
        std::lock_guard lock(jobsMutex);
        // Tells whether something new came since the last showing, not whether any jobs are left.
        return unread;
    }
    std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> getPrintJobItems() override {
        std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> items;
        std::lock_guard lock(jobsMutex);
        for (const auto &job : printJobs) {
            // Keyed by id, so of two jobs with the same id the one added later is returned.
            items[job->id()] = job;
        }
        return items;
    }
    // Counts distinct ids: adding "a", "b" and "a" again gives 2 while printJobs holds 3. The lock
    // is taken inside getPrintJobItems(); taking it here as well would deadlock.
    int getPrintJobCount() override { return static_cast<int>(getPrintJobItems().size()); }
    // Like discarding and printing, this only leaves a note; the job stays in printJobs.
    void downloadPrintFile(const std::string &id) override { note("downloadPrintFile " + id); }
    void discardPrintFile(const std::string &id) override { note("discardPrintFile " + id); }
    void print(const std::string &id) override { note("print " + id); }
    // File jobs are not stored, only their ids are noted. The item must not be null, because its
    // id is read.
    void addFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override { note("addFileJob " + item->id()); }
    void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override {
        note("updateFileJob " + item->id());
    }
    std::vector<NotificationCard> getNotificationCards() override { return {}; }
    void removeFileJob(const std::string &id) override { note("removeFileJob " + id); }
    void removeJob(const std::string &id) override { note("removeJob " + id); }
    void onNotificationShown() override {
        note("onNotificationShown");
        std::lock_guard lock(jobsMutex);
        // Marks everything as seen and leaves the jobs in their lists.
        unread = false;
    }
    void setFileNotificationAsRemoved(const std::string &id) override { note("setFileNotificationAsRemoved " + id); }
};

class FakePopupWindowController : public IPopupWindowController, public CallLog {
public:
    // The answer to every confirmation; set it to false before the question to play a refusal.
    bool confirms = true;
    void configure(
        const std::shared_ptr<IViewerManager> &,
        const std::shared_ptr<INotificationManager> &,
        const std::shared_ptr<INotificationBoxViewControllerFactory> &) override {
        note("configure");
    }
    void showNotificationWindow() override { note("showNotificationWindow"); }
    void closeNotificationWindow() override { note("closeNotificationWindow"); }
    // The thread the last question was asked on.
    std::thread::id askedOn;
    platform::async::Task<bool> showConfirmAlert(std::string title, std::string message) override {
        // Taken inside the coroutine, so it names the thread that runs this body. The title and
        // message are held by value in the coroutine's frame.
        askedOn = std::this_thread::get_id();
        note("showConfirmAlert " + title + " " + message);
        co_return confirms;
    }
    std::shared_ptr<platform::ui::Window> getWindow() override { return {}; }
    void refreshNotifications() override { note("refreshNotifications"); }
    void removeNotification(const std::string &id) override { note("removeNotification " + id); }
    void removeAllNotifications() override { note("removeAllNotifications"); }
    void updateNotification(const std::string &id, const NotificationCard &) override {
        note("updateNotification " + id);
    }
    void updateProgress(const std::string &id, double progress) override {
        // std::to_string writes six decimals, so half done on job "a" reads "updateProgress a
        // 0.500000".
        note("updateProgress " + id + " " + std::to_string(progress));
    }
};

class FakeSessionAlertWindowController : public ISessionAlertWindowController, public CallLog {
public:
    void configure(
        const std::shared_ptr<IViewerManager> &,
        const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &) override {
        note("configure");
    }
    // The last item shown. Closing the window does not clear it, so a test can still inspect it
    // afterwards.
    std::shared_ptr<ViewerInfoJobItem> shown;
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) override {
        // Reads the title, so the item must not be null.
        note("showSessionAlertWindow " + item->title());
        shown = item;
    }
    std::shared_ptr<platform::ui::Window> getSessionAlertWindow() override { return {}; }
    void closeSessionAlertWindow() override { note("closeSessionAlertWindow"); }
};

// A file table that shows the root and answers neutrally.
class FakeFileStorageManagerViewController : public IFileStorageManagerViewController {
public:
    std::string currentFolder() const override { return {}; }
    std::vector<std::string> forwardStack() const override { return {}; }
    void setWindowDelegate(const std::shared_ptr<FileStorageManagerViewControllerDelegate> &) override {}
    void goBack() override {}
    void goForward() override {}
    void uploadFiles() override {}
    // A constant answer: going back or forward or opening a folder does not change it.
    ViewSelectionState getSelectionState() override { return {false, false, false, true}; }
    void showRootFolder() override {}
    void reloadCurrentFolder() override {}
    void downloadFileAction(platform::ui::MenuItem *) override {}
    void renameAction(platform::ui::MenuItem *) override {}
    void deleteFileAction(platform::ui::MenuItem *) override {}
    void openFolderAction(platform::ui::MenuItem *) override {}
    void createFolderAction(platform::ui::MenuItem *) override {}
    void filterItems(const std::string &) override {}
    // No path is read-only, so callers may offer every change.
    bool isReadOnlyPath(const std::string &) const override { return false; }
};

class FakeFileStorageManagerWindowController : public IFileStorageManagerWindowController, public CallLog {
public:
    // Set to false to play a file window that could not be shown.
    bool shows = true;
    void configure(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<IFileStorageManagerViewController> &) override {
        note("configure");
    }
    bool showWindow(platform::core::Size) override {
        note("showWindow");
        return shows;
    }
    void closeWindow() override { note("closeWindow"); }
    // A first start gives "onStart 0" and a reconnect "onStart 1".
    void onStart(bool isReconnect) override { note("onStart " + std::to_string(isReconnect)); }
};

class FakeWindowControllerFactory : public IWindowControllerFactory, public CallLog {
public:
    // Created with the factory and returned by each create call, so a test can set |shows| before
    // the viewer asks. A second create call returns the same object with its log still filled.
    std::shared_ptr<FakeFileStorageManagerWindowController> fileStorage =
        std::make_shared<FakeFileStorageManagerWindowController>();
    std::shared_ptr<FakeUserSettingsWindowController> settings = std::make_shared<FakeUserSettingsWindowController>();
    std::shared_ptr<FakeStreamingPerformanceWindowController> performance =
        std::make_shared<FakeStreamingPerformanceWindowController>();
    std::shared_ptr<FakeSelectedMonitorsWindowController> selectedMonitors =
        std::make_shared<FakeSelectedMonitorsWindowController>();

    std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point>,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &,
        platform::ui::Size) override {
        note("createStreamingWindowController");
        // A new window each time, always with the id "window" and no journal. The origin and the
        // size are ignored, so the window starts with its default fields; to reach it, a test
        // needs the returned pointer.
        return std::make_shared<FakeStreamingWindowController>("window", isMainWindow);
    }
    std::shared_ptr<IFileStorageManagerWindowController> createFileStorageManagerWindowController() override {
        note("createFileStorageManagerWindowController");
        return fileStorage;
    }
    std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override {
        note("createUserSettingsWindowController");
        return settings;
    }
    std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &) override {
        note("createSettingsSidebarConfigurations");
        // No sidebar entries, so a settings window configured with this result receives an empty
        // list.
        return {};
    }
    std::shared_ptr<IStreamingPerformanceWindowController> createStreamingPerformanceWindowController() override {
        note("createStreamingPerformanceWindowController");
        return performance;
    }
    std::shared_ptr<ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override {
        note("createSelectedMonitorsWindowController");
        return selectedMonitors;
    }
    std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<INotificationManager> &) override {
        note("createFileStorageManagerViewController");
        // Not kept by the factory, unlike the window it belongs to: each call makes another one.
        return std::make_shared<FakeFileStorageManagerViewController>();
    }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
