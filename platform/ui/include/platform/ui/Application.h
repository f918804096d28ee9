#pragma once

#include "platform/ui/Backend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

class Alert;
struct KeyEvent;
class Menu;
class Screen;
class Window;

// The delegate's answer to a request to end the program: end now, later (once the delegate replies with
// Application::replyToApplicationShouldTerminate()), or not at all.
enum class TerminateReply { now, later, cancel };

// What the application tells its delegate, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    // Asked first when the program is to end; while the answer "later" stands, the main loop runs on.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::now; }
    virtual void applicationWillTerminate() {}
    // URLs handed over by the desktop (command line or a URL-scheme activation).
    virtual void applicationOpenUrls(const std::vector<std::string> &) {}
};

// Which key events a local monitor sees: key-down, key-up, modifier changes.
enum KeyEventMask : std::uint32_t {
    keyEventMaskKeyDown = 1u << 10,
    keyEventMaskKeyUp = 1u << 11,
    keyEventMaskFlagsChanged = 1u << 12,
};

// Ends its local key monitor when destroyed (or reset). Movable, not copyable; main thread only.
class LocalKeyMonitorToken {
public:
    LocalKeyMonitorToken() = default;
    explicit LocalKeyMonitorToken(std::uint64_t id) : id_(id) {}
    LocalKeyMonitorToken(LocalKeyMonitorToken &&other) noexcept : id_(std::exchange(other.id_, 0)) {}
    LocalKeyMonitorToken &operator=(LocalKeyMonitorToken &&other) noexcept;
    LocalKeyMonitorToken(const LocalKeyMonitorToken &) = delete;
    LocalKeyMonitorToken &operator=(const LocalKeyMonitorToken &) = delete;
    ~LocalKeyMonitorToken() { reset(); }
    void reset();
    [[nodiscard]] bool isActive() const { return id_ != 0; }

private:
    std::uint64_t id_ = 0;
};

// A local key monitor: the event and the window it is addressed to; false keeps the event from that window. Every
// monitor whose mask admits the event sees it, also after another kept it from the window.
using LocalKeyMonitor = std::function<bool(const KeyEvent &event, Window &window)>;

// The program's one application object: windows, screens, the main menu, modal sessions, termination and the
// back end that renders it all. Main thread only.
class Application {
public:
    [[nodiscard]] static Application &shared();

    // The back end; headless until a program installs another. Installing one replaces the previous.
    [[nodiscard]] Backend &backend();
    void setBackend(std::unique_ptr<Backend> backend);
    [[nodiscard]] bool isHeadless() const;

    // The delegate is held weakly: once its owner lets it go, the application tells nobody.
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    // Windows that are alive, in the order they were made.
    [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const;
    [[nodiscard]] std::shared_ptr<Window> windowWithIdentifier(std::string_view identifier) const;
    [[nodiscard]] std::shared_ptr<Window> keyWindow() const;

    // Screens, the main (primary) one first. Headless: one 1280 x 800 screen until replaced.
    [[nodiscard]] const std::vector<std::shared_ptr<Screen>> &screens() const { return screens_; }
    [[nodiscard]] std::shared_ptr<Screen> mainScreen() const;
    // Replaces the list (back ends when displays change; tests to add and remove screens). Windows are told.
    void setScreens(std::vector<std::shared_ptr<Screen>> screens);
    // Called after every replacement of the screen list, once the windows were told; in the order added. The id
    // removes it; removing an unknown id does nothing.
    [[nodiscard]] std::uint64_t addScreensObserver(std::function<void()> observer);
    void removeScreensObserver(std::uint64_t id);

    // The menu bar: each item with a submenu is one menu of the bar. The back end shows it as it stands when set
    // and after each mainMenuDidChange(); changes to its items between the two are not seen.
    [[nodiscard]] std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu);
    // Tells the back end that the items of the main menu (or their titles, states, ...) changed.
    void mainMenuDidChange();

    // The standard commands of an application's menu. Hiding miniaturises the visible windows, and showing all
    // brings back those it miniaturised; other programs' windows are not ours to hide (logged at debug level).
    void hide();
    void hideOtherApplications();
    void unhideAllApplications();
    // Orders every visible window to the front, the key window last.
    void arrangeInFront();

    // Asks the program to end: the delegate's applicationShouldTerminate() decides; at "now" (also without a delegate)
    // its applicationWillTerminate(), then the back end ends the main loop. A request while the delegate's "later"
    // stands adds nothing.
    void terminate();
    [[nodiscard]] int terminationRequests() const { return terminationRequests_; }
    // The delegate's reply to its "later": true ends the program as at "now", false keeps it running. Nothing
    // without a "later" standing.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    [[nodiscard]] bool isTerminationPending() const { return terminationPending_; }

    // What runModal() returns: its session ended by stopModal() or the window's close, or by the program's end.
    static constexpr int modalResponseStop = -1000;
    static constexpr int modalResponseAbort = -1001;
    // Runs |window| as the application's modal window: shows it key and in front, above the window that was key,
    // and returns only once its session has ended, through stopModal(), the window's close or the program's end.
    // Meanwhile the main context runs, in a nested loop of the session's own, and no other window of the program
    // takes input. Sessions nest; one that ends while a session inside it still runs returns after that one. Once the
    // program has ended, it returns at once.
    int runModal(const std::shared_ptr<Window> &window);
    // Ends the innermost session of runModal(); nothing when none runs.
    void stopModal();
    // A session for a modal dialog of the back end's own (an alert's), over every window of the model: |present|
    // shows the dialog and is handed what ends this session with a response (its buttons'). stopModal() leaves it
    // running; the program's end ends it with modalResponseAbort.
    int runModalDialog(const std::function<void(std::function<void(int response)> end)> &present);
    // The innermost session's window: null when none runs, or when it is a dialog's.
    [[nodiscard]] std::shared_ptr<Window> modalWindow() const;
    [[nodiscard]] bool isModalSessionRunning() const { return !modalSessions_.empty(); }
    // Whether |window| is the window of a running session.
    [[nodiscard]] bool hasModalSession(const Window &window) const;
    [[nodiscard]] int stopModalCalls() const { return stopModalCalls_; }

    // Headless answer to modal alerts: the responder gets each alert and returns its response. Without one an
    // alert is answered with its last button (the cancel of most questions).
    void setAlertResponder(std::function<int(Alert &)> responder) { alertResponder_ = std::move(responder); }
    [[nodiscard]] const std::function<int(Alert &)> &alertResponder() const { return alertResponder_; }

    // Installs an application-wide monitor of the key events that |mask| admits, in front of every window.
    [[nodiscard]] LocalKeyMonitorToken addLocalKeyMonitor(std::uint32_t mask, LocalKeyMonitor monitor);
    [[nodiscard]] std::size_t localKeyMonitorCount() const { return keyMonitors_.size(); }
    // Back-end side (and tests): runs the monitors on an event for |window|, in the order they were installed;
    // whether the window gets the event. Window::sendKeyEvent() calls it.
    bool dispatchKeyEvent(Window &window, const KeyEvent &event);

    // The modifier flags held now (device-dependent bits included) and the mouse buttons pressed now (bit 0 left,
    // bit 1 right, bit 2 middle, bit n button n: 3 back, 4 forward), as the back end last saw them; tests set them.
    [[nodiscard]] std::uint32_t currentModifierFlags() const { return modifierFlags_; }
    void setCurrentModifierFlags(std::uint32_t flags) { modifierFlags_ = flags; }
    [[nodiscard]] std::uint32_t pressedMouseButtons() const { return pressedMouseButtons_; }
    void setPressedMouseButtons(std::uint32_t buttons) { pressedMouseButtons_ = buttons; }

    // Sends |action| (a selector name such as "copy:") from |sender|: to |target| when there is one, else along the
    // responder chain of the sender's window (of the key window for a sender outside any): the view the back end
    // says holds the keyboard focus, else the window's first responder, then each of its superviews. Whether a view
    // carried it out.
    bool sendAction(std::string_view action, View *target, View *sender);

    // Delivers URLs handed over by the desktop to the delegate; none once the program has ended.
    void openUrls(const std::vector<std::string> &urls);

    // Tests only: forgets windows, screens, the menu, modal state and counters, and goes back to headless.
    void resetForTesting();

private:
    friend class Window;
    Application();
    void registerWindow(Window *window);
    void unregisterWindow(Window *window);

    std::unique_ptr<Backend> backend_;
    bool headless_ = true;
    std::weak_ptr<ApplicationDelegate> delegate_;
    std::vector<Window *> windows_;
    std::vector<std::shared_ptr<Screen>> screens_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> screensObservers_;
    std::uint64_t nextScreensObserverId_ = 1;
    std::shared_ptr<Menu> mainMenu_;
    std::vector<std::weak_ptr<Window>> hiddenWindows_;
    void finishTermination();

    int terminationRequests_ = 0;
    bool terminationPending_ = false;
    bool terminated_ = false;

    struct ModalSession;
    int runModalSession(const std::shared_ptr<ModalSession> &session, const std::function<void()> &present = {});
    static void endModalSession(ModalSession &session, int response);
    // Ends the session of |window| wherever it is in the stack (the window closed).
    void endModalSessionOf(const Window *window);
    // Innermost last.
    std::vector<std::shared_ptr<ModalSession>> modalSessions_;
    int stopModalCalls_ = 0;
    std::function<int(Alert &)> alertResponder_;
    struct KeyMonitorEntry {
        std::uint64_t id;
        std::uint32_t mask;
        LocalKeyMonitor monitor;
    };
    friend class LocalKeyMonitorToken;
    void removeKeyMonitor(std::uint64_t id);
    std::vector<std::shared_ptr<KeyMonitorEntry>> keyMonitors_;
    std::uint64_t nextKeyMonitorId_ = 1;
    std::uint32_t modifierFlags_ = 0;
    std::uint32_t pressedMouseButtons_ = 0;
};

} // namespace platform::ui
