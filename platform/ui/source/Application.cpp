/*
 * Keeps the process-wide state of the user interface: the back end, the registered windows, the
 * screens, the key monitors and the stack of modal sessions. Window lookups go through windows(),
 * which turns the raw list into strong references in registration order. A modal call pushes a
 * session, shows its window or dialog, and runs a nested GLib loop until something ends that
 * session. Termination ends the sessions first, then tells the delegate, then the back end.
 * Observers and key monitors may change their own lists while being called, so both are called
 * from a copy.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

#include "platform/logging/LoggingSystem.h"

#include "HeadlessBackend.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace platform::ui {

namespace {

std::vector<std::shared_ptr<Screen>> defaultScreens() {
    Rect frame{{0, 0}, {1280, 800}};
    return {std::make_shared<Screen>("Headless", frame, frame, 1)};
}

} // namespace

Application &Application::shared() {
    static Application *application = new Application(); // lives until the process ends; windows outlive statics
    return *application;
}

Application::Application() : backend_(std::make_unique<HeadlessBackend>()), screens_(defaultScreens()) {}

Backend &Application::backend() {
    return *backend_;
}

// Null selects the headless back end, so backend_ is never left empty.
void Application::setBackend(std::unique_ptr<Backend> backend) {
    if (!backend) {
        backend = std::make_unique<HeadlessBackend>();
    }
    // Read before the move below, which leaves the local pointer empty.
    headless_ = dynamic_cast<HeadlessBackend *>(backend.get()) != nullptr;
    backend_ = std::move(backend);
}

bool Application::isHeadless() const {
    return headless_;
}

void Application::registerWindow(Window *window) {
    windows_.push_back(window);
}

void Application::unregisterWindow(Window *window) {
    std::erase(windows_, window);
}

// A window with no shared owner, because it is still being built or already being destroyed,
// cannot be locked and is left out. The strong references keep the others alive while a caller's
// loop runs callbacks that may let go of them.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> result;
    for (Window *w : windows_) {
        if (auto strong = w->weak_from_this().lock()) {
            result.push_back(std::move(strong));
        }
    }
    return result;
}

// When several windows carry the same identifier, the one registered first is returned.
std::shared_ptr<Window> Application::windowWithIdentifier(std::string_view identifier) const {
    for (auto &w : windows()) {
        if (w->identifier() == identifier) {
            return w;
        }
    }
    return nullptr;
}

std::shared_ptr<Window> Application::keyWindow() const {
    for (auto &w : windows()) {
        if (w->isKeyWindow()) {
            return w;
        }
    }
    return nullptr;
}

// A given target is asked alone and its answer is final: neither its superviews nor the focused
// view are tried. Without a target, the action starts at the focused view of the chosen window and
// climbs.
bool Application::sendAction(std::string_view action, View *target, View *sender) {
    if (target != nullptr) {
        return target->tryToPerform(action, sender);
    }
    // The sender's window is the one the user acts in (a key equivalent's field): the key window, unless the
    // desktop has not told the model yet.
    std::shared_ptr<Window> window;
    if (sender != nullptr && sender->window() != nullptr) {
        window = sender->window()->weak_from_this().lock();
    }
    if (!window) {
        window = keyWindow();
    }
    if (!window) {
        return false;
    }
    std::shared_ptr<View> start;
    // The focus the back end reports wins over the model's first responder, which counts only when
    // there is no peer or the peer has no focused view.
    if (WindowPeer *peer = window->peer(); peer != nullptr && peer->focusedView() != nullptr) {
        start = peer->focusedView()->weak_from_this().lock();
    } else {
        start = window->firstResponder();
    }
    // A view that has since left the window must not receive the window's actions.
    if (!start || start->window() != window.get()) {
        return false;
    }
    // For a field inside a box inside the content view, the order is field, box, content view, and
    // the first one that returns true ends the walk.
    for (View *view = start.get(); view != nullptr; view = view->superview()) {
        if (view->tryToPerform(action, sender)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Screen> Application::mainScreen() const {
    return screens_.empty() ? nullptr : screens_.front();
}

void Application::setScreens(std::vector<std::shared_ptr<Screen>> screens) {
    std::vector<std::pair<std::shared_ptr<Window>, std::shared_ptr<Screen>>> before;
    // Each window's screen is noted before the list is replaced, since afterwards the old answer
    // could no longer be had. Screens are compared by pointer, so a new Screen object counts as a
    // change even with the same geometry.
    for (auto &w : windows()) {
        before.emplace_back(w, w->screen());
    }
    screens_ = std::move(screens);
    for (auto &[w, s] : before) {
        if (auto delegate = w->delegate(); delegate && w->screen() != s) {
            delegate->windowDidChangeScreen(*w);
        }
    }
    // A copy: an observer may remove itself or others while being told.
    auto observers = screensObservers_;
    // The copied entries share ownership of the functions, so one that removes itself stays alive
    // until it returns. An observer added during the round is first called at the next change.
    for (auto &[id, observer] : observers) {
        // A copy to capture: clang 14 captures no structured binding.
        const auto observerId = id;
        auto stillThere = std::any_of(screensObservers_.begin(), screensObservers_.end(), [observerId](const auto &e) {
            return e.first == observerId;
        });
        if (stillThere) {
            (*observer)();
        }
    }
}

std::uint64_t Application::addScreensObserver(std::function<void()> observer) {
    const auto id = nextScreensObserverId_++;
    screensObservers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
    return id;
}

void Application::removeScreensObserver(std::uint64_t id) {
    std::erase_if(screensObservers_, [id](const auto &entry) { return entry.first == id; });
}

void Application::setMainMenu(std::shared_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    backend_->mainMenuChanged();
}

void Application::mainMenuDidChange() {
    backend_->mainMenuChanged();
}

// Only windows minimised here are remembered. One the user had minimised before is skipped, and so
// stays minimised when unhideAllApplications() runs.
void Application::hide() {
    for (const auto &window : windows()) {
        if (window->isVisible() && !window->isMiniaturized()) {
            window->miniaturize();
            hiddenWindows_.push_back(window);
        }
    }
}

void Application::hideOtherApplications() {
    platform::logging::LoggingSystem::defaultLogger().debug("Other programs' windows are not hidden on this desktop");
}

void Application::unhideAllApplications() {
    // The list is emptied before the first window is restored, so no entry is restored twice.
    // Windows that have gone, or were restored in the meantime, are passed over.
    for (const auto &weak : std::exchange(hiddenWindows_, {})) {
        if (auto window = weak.lock(); window && window->isMiniaturized()) {
            window->deminiaturize();
        }
    }
}

void Application::arrangeInFront() {
    auto key = keyWindow();
    for (const auto &window : windows()) {
        if (window->isVisible() && window != key) {
            window->orderFront();
        }
    }
    // The key window is raised last so that it ends up in front of the others.
    if (key && key->isVisible()) {
        key->orderFront();
    }
}

// Every request is counted, but while a delegate's answer is outstanding the delegate is not asked
// again. Without a delegate the program ends at once.
void Application::terminate() {
    ++terminationRequests_;
    if (terminationPending_) {
        return;
    }
    auto delegate = delegate_.lock();
    switch (delegate ? delegate->applicationShouldTerminate() : TerminateReply::now) {
        case TerminateReply::now:
            finishTermination();
            break;
        case TerminateReply::later:
            terminationPending_ = true;
            break;
        case TerminateReply::cancel:
            break;
    }
}

// Counts only after a reply of later; a second answer does nothing. The pending flag is cleared
// first, so after a refusal terminate() can ask again.
void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!terminationPending_) {
        return;
    }
    terminationPending_ = false;
    if (shouldTerminate) {
        finishTermination();
    }
}

void Application::finishTermination() {
    // The sessions' loops unwind once this returns; none runs after it.
    terminated_ = true;
    // Ending a session only marks it and quits its loop. It leaves the list later, when its
    // runModalSession() returns, so this iteration stays valid.
    for (const auto &session : modalSessions_) {
        endModalSession(*session, modalResponseAbort);
    }
    if (auto delegate = delegate_.lock()) {
        delegate->applicationWillTerminate();
    }
    backend_->terminate();
}

// State of one running modal call, shared between its stack frame and the list. A dialog's session
// has no window and a null identity. The loop is null before the session starts and again after it
// has unwound.
struct Application::ModalSession {
    std::weak_ptr<Window> window;
    const Window *identity = nullptr; // the window, by address
    bool dialog = false;
    bool ended = false;
    int response = modalResponseStop;
    GMainLoop *loop = nullptr;
};

int Application::runModal(const std::shared_ptr<Window> &window) {
    if (!window) {
        return modalResponseAbort;
    }
    auto session = std::make_shared<ModalSession>();
    session->window = window;
    session->identity = window.get();
    return runModalSession(session);
}

// The answer callback holds the session weakly, so an answer that arrives after the call has
// returned is ignored.
int Application::runModalDialog(const std::function<void(std::function<void(int)>)> &present) {
    auto session = std::make_shared<ModalSession>();
    session->dialog = true;
    // Pushed before the dialog shows: an answer given at once still ends this session.
    std::weak_ptr<ModalSession> weak = session;
    return runModalSession(session, [&present, weak] {
        present([weak](int response) {
            if (auto ending = weak.lock()) {
                endModalSession(*ending, response);
            }
        });
    });
}

// Blocks until the session has ended and returns its response. After termination it returns the
// abort response without showing anything.
int Application::runModalSession(const std::shared_ptr<ModalSession> &session, const std::function<void()> &present) {
    if (terminated_) {
        return modalResponseAbort;
    }
    auto window = session->window.lock();
    // Kept above the window the user was in (the first other one shown when none is key).
    std::shared_ptr<Window> over;
    // A window that already has a parent keeps it; only a parent set here is taken away again at
    // the end.
    if (window && window->parentWindow() == nullptr) {
        over = keyWindow();
        if (!over || over == window) {
            over = nullptr;
            for (const auto &w : windows()) {
                if (w != window && w->isVisible()) {
                    over = w;
                    break;
                }
            }
        }
        if (over) {
            window->setParentWindow(over);
        }
    }
    // On the default context, the one the main loop and the main executor run on.
    session->loop = g_main_loop_new(nullptr, FALSE);
    modalSessions_.push_back(session);
    // Undoes the setup on every way out, exceptions included. The session is erased by value,
    // since it need not be the last in the list. The parent is detached only if it is still the
    // one set above, and the back end then learns which window is modal now. The members are
    // references, so the locals they name must be declared before this object.
    struct Unwind {
        Application &application;
        const std::shared_ptr<ModalSession> &session;
        const std::shared_ptr<Window> &window;
        const std::shared_ptr<Window> &over;
        ~Unwind() {
            std::erase(application.modalSessions_, session);
            g_main_loop_unref(std::exchange(session->loop, nullptr));
            if (window && over && window->parentWindow() == over.get()) {
                window->setParentWindow(nullptr);
            }
            application.backend_->modalSessionChanged(application.modalWindow().get());
        }
    } unwind{*this, session, window, over};
    if (window) {
        // Shown only after the session is in the list, so that a request to end it made while it
        // appears finds it.
        window->makeKeyAndOrderFront();
    }
    backend_->modalSessionChanged(window.get());
    if (present) {
        present();
    }
    // Quitting a GLib loop that is not yet running has no lasting effect, so a session ended
    // during presentation must not enter the loop: it would wait forever.
    if (!session->ended) {
        // The program's one kind of nested main loop: a modal session, a window's or an alert's, must return
        // only once it has ended.
        g_main_loop_run(session->loop);
    }
    return session->response;
}

// The first response stands: a session stopped and then aborted by termination before it unwinds
// still returns modalResponseStop. An outer session ended while an inner one runs returns only
// after the inner one has, because its frame lies below on the stack.
void Application::endModalSession(ModalSession &session, int response) {
    if (session.ended) {
        return;
    }
    session.ended = true;
    session.response = response;
    if (session.loop != nullptr) {
        g_main_loop_quit(session.loop);
    }
}

// Matches by address, which still works when the weak reference can no longer be locked.
void Application::endModalSessionOf(const Window *window) {
    for (const auto &session : modalSessions_) {
        if (session->identity == window) {
            endModalSession(*session, modalResponseStop);
        }
    }
}

// Ends the innermost session that is not a dialog. With window A's session below a dialog, A's is
// marked as ended, but its call returns only once the dialog is answered. A second call before
// that ends no further session.
void Application::stopModal() {
    ++stopModalCalls_;
    // A dialog of the back end ends with its answer only.
    for (auto it = modalSessions_.rbegin(); it != modalSessions_.rend(); ++it) {
        if (!(*it)->dialog) {
            endModalSession(**it, modalResponseStop);
            return;
        }
    }
}

// Looks at the top session only: null while a dialog is on top, even with a window's session below
// it. hasModalSession() searches all depths.
std::shared_ptr<Window> Application::modalWindow() const {
    return modalSessions_.empty() ? nullptr : modalSessions_.back()->window.lock();
}

bool Application::hasModalSession(const Window &window) const {
    return std::any_of(modalSessions_.begin(), modalSessions_.end(), [&](const auto &session) {
        return session->identity == &window;
    });
}

void Application::openUrls(const std::vector<std::string> &urls) {
    if (terminated_) {
        platform::logging::LoggingSystem::defaultLogger().debug(
            "URLs handed over after the program ended are not opened (" + std::to_string(urls.size()) + ")");
        return;
    }
    if (auto delegate = delegate_.lock()) {
        delegate->applicationOpenUrls(urls);
    }
}

void Application::resetForTesting() {
    backend_ = std::make_unique<HeadlessBackend>();
    headless_ = true;
    delegate_.reset();
    screens_ = defaultScreens();
    mainMenu_.reset();
    hiddenWindows_.clear();
    terminationRequests_ = 0;
    terminationPending_ = false;
    terminated_ = false;
    // Sessions are ended before the list is cleared, so nested loops still running quit. Their
    // stack frames own them, and the later erase simply finds nothing.
    for (const auto &session : modalSessions_) {
        endModalSession(*session, modalResponseAbort);
    }
    modalSessions_.clear();
    stopModalCalls_ = 0;
    alertResponder_ = nullptr;
    keyMonitors_.clear();
    modifierFlags_ = 0;
    pressedMouseButtons_ = 0;
}

int Alert::runModal() {
    return Application::shared().backend().runModalAlert(*this);
}

// Gives up its own monitor before taking over the other's, and leaves the other with id 0, which
// stands for no monitor. The self check keeps a self-move from removing the monitor.
LocalKeyMonitorToken &LocalKeyMonitorToken::operator=(LocalKeyMonitorToken &&other) noexcept {
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void LocalKeyMonitorToken::reset() {
    if (id_ != 0) {
        // The id is zeroed as it is passed on, so a second reset() removes nothing.
        Application::shared().removeKeyMonitor(std::exchange(id_, 0));
    }
}

LocalKeyMonitorToken Application::addLocalKeyMonitor(std::uint32_t mask, LocalKeyMonitor monitor) {
    std::uint64_t id = nextKeyMonitorId_++;
    keyMonitors_.push_back(std::make_shared<KeyMonitorEntry>(KeyMonitorEntry{id, mask, std::move(monitor)}));
    return LocalKeyMonitorToken(id);
}

void Application::removeKeyMonitor(std::uint64_t id) {
    std::erase_if(keyMonitors_, [id](const auto &entry) { return entry->id == id; });
}

bool Application::dispatchKeyEvent(Window &window, const KeyEvent &event) {
    // Whatever is neither key-down nor key-up is matched against the flags-changed bit.
    std::uint32_t bit = event.type == KeyEvent::Type::keyDown ? keyEventMaskKeyDown
                        : event.type == KeyEvent::Type::keyUp ? keyEventMaskKeyUp
                                                              : keyEventMaskFlagsChanged;
    bool deliver = true;
    // A snapshot: a monitor may remove itself, or another, while it runs; removed ones see nothing further.
    auto monitors = keyMonitors_;
    for (const auto &entry : monitors) {
        // Entries are compared by pointer with the current list. A monitor added during this event
        // is not in the snapshot and sees the next event first.
        bool installed =
            std::any_of(keyMonitors_.begin(), keyMonitors_.end(), [&](const auto &e) { return e == entry; });
        if (!installed || (entry->mask & bit) == 0) {
            continue;
        }
        // A refusal does not stop the round: if the second of three monitors returns false, the
        // third still sees the event and the result is false.
        if (!entry->monitor(event, window)) {
            deliver = false;
        }
    }
    return deliver;
}

} // namespace platform::ui
