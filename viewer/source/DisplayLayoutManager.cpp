/*
 * Owns the list of streaming windows and carries display layout requests from the viewer to the
 * protocol adapter. A caller first gives it a viewer manager through configure(), then asks for a
 * layout; for several screens the windows are replaced by one per screen before the request goes
 * out. The answer comes in through updateReceivedDisplayLayout(), which shares the received-layout
 * fields with the sending side. Those fields are guarded by a mutex, while the window list, the
 * mode flags and the resolutions belong to the main thread. A refused or failed request can put
 * the earlier layout back.
 */
#include "viewer/DisplayLayoutManager.h"

#include "DisplayLayoutText.h"

#include "viewer/IStreamingWindowController.h"
#include "viewer/IViewerManager.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/ScreenList.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"

#include "platform/logging/LogManager.h"

#include "protocols/DisplayLayout.h"
#include "protocols/ProtocolAdapter.h"

#include "platform/async/MainThread.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace viewer {

namespace {

// The manager's state is not guarded: a call from another thread is a programming error.
void requireMainThread() {
    if (!platform::core::isMainThread()) {
        // This is a plain branch and not an assert, so the check also holds in builds that define
        // NDEBUG. The text goes to stderr because abort() ends the process without unwinding the
        // stack.
        std::fputs("DisplayLayoutManager used off the main thread!\n", stderr);
        std::abort();
    }
}

std::string optionalPointText(const std::optional<platform::ui::Point> &origin) {
    if (!origin) {
        return "nil";
    }
    return "(" + layouttext::number(origin->x) + ", " + layouttext::number(origin->y) + ")";
}

} // namespace

// Converts a coordinate or length to an unsigned 32-bit field by clamping, since casting an
// out-of-range double to an integer is undefined behaviour. The fraction is cut off: 1600.9 gives
// 1600, -5 gives 0 and 5e9 gives 4294967295. The test is written as !(value > 0) so that NaN,
// which fails every comparison, also ends up as 0.
std::uint32_t toHeadField(double value) {
    if (!(value > 0)) {
        return 0;
    }
    constexpr auto max = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    if (value >= max) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

DisplayLayoutManager::DisplayLayoutManager() : DisplayLayoutManager(platform::logging::getLogger()) {}

DisplayLayoutManager::DisplayLayoutManager(platform::logging::Logger logger) : logger_(std::move(logger)) {}

// The observer added in configure() captures a bare this, so it has to be removed before the
// object goes away; otherwise the next screen change would call into freed memory.
DisplayLayoutManager::~DisplayLayoutManager() {
    if (screensObserver_) {
        platform::ui::Application::shared().removeScreensObserver(*screensObserver_);
    }
}

// Gives access to the configured manager and aborts if there is none, so callers can use the
// result without a null check. It also makes the main thread check, which covers methods that
// start by calling it.
const std::shared_ptr<IViewerManager> &DisplayLayoutManager::viewerManager() {
    requireMainThread();
    if (!fViewerManager) {
        logger_.error(
            "DisplayLayoutManager.configre has been not call, you must call configure before using the object!");
        std::fputs("ViewerManager has been not configured!\n", stderr);
        std::abort();
    }
    return fViewerManager;
}

// May be called again to swap the manager: the pointer is replaced, but the screens observer is
// registered once, so a screen change does not refresh the toolbars twice.
void DisplayLayoutManager::configure(const std::shared_ptr<IViewerManager> &viewerManager) {
    requireMainThread();
    fViewerManager = viewerManager;
    if (!screensObserver_) {
        screensObserver_ = platform::ui::Application::shared().addScreensObserver([this] { screenDidChange(); });
    }
}

void DisplayLayoutManager::screenDidChange() {
    logger_.debug(
        [] { return "Screen configuration changed. Number of screens: " + std::to_string(getScreenCount()); });
    refreshAllToolbars();
}

void DisplayLayoutManager::setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> resolution) {
    requireMainThread();
    fRequestedDisplayResolution = std::move(resolution);
}

// Searches the list for the controller that reports itself as main, and returns null when there is
// none, for example before the first window exists. Callers must test the result.
std::shared_ptr<IStreamingWindowController> DisplayLayoutManager::mainWindowController() {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        if (controller->isMainWindow()) {
            return controller;
        }
    }
    return nullptr;
}

// Returns a copy of the list, so a caller can loop over it while windows are being added or closed
// here.
std::vector<std::shared_ptr<IStreamingWindowController>> DisplayLayoutManager::windowControllers() {
    requireMainThread();
    return fWindowContollers;
}

std::shared_ptr<const ViewerDisplayResolution> DisplayLayoutManager::currentDisplayResolution() {
    requireMainThread();
    return fCurrentDisplayResolution;
}

// Filled on first use and kept until the next sendRequestNewLayout(). The result can still be null
// when the adapter is absent or reports no size; the next call then asks again.
std::shared_ptr<const ViewerDisplayResolution> DisplayLayoutManager::maxDisplayResolution() {
    requireMainThread();
    if (!fMaxDisplayResolution) {
        populateMaxDisplayResolution();
    }
    return fMaxDisplayResolution;
}

bool DisplayLayoutManager::isRequestDisplayLayoutInProgress() {
    requireMainThread();
    return fRequestDisplayLayoutInProgress;
}

bool DisplayLayoutManager::isMainWindowVisible() {
    auto main = mainWindowController();
    return main && main->isVisible();
}

bool DisplayLayoutManager::isMultiMonitorMode() {
    requireMainThread();
    return fIsMultiMonitorMode;
}

// Worked out from the windows themselves, not from fIsMultiMonitorMode, so it can differ from the
// requested mode while windows are being switched. A full-screen main window alone gives
// fullscreen; with one more controller in the list it gives fullscreenMultiMonitor.
protocols::FullScreenMode DisplayLayoutManager::getFullScreenMode() {
    auto main = mainWindowController();
    if (!main || !main->isFullscreen()) {
        return protocols::FullScreenMode::windowed;
    }
    return fWindowContollers.size() > 1 ? protocols::FullScreenMode::fullscreenMultiMonitor
                                        : protocols::FullScreenMode::fullscreen;
}

// Prepares the windows and then sends the request. A single-screen request is dropped while
// multi-monitor mode is on, so exitMultiMonitorMode() has to come first. A multi-screen request
// needs at least two screens from enterMultiMonitorMode() and no layout request in progress.
void DisplayLayoutManager::sendRequestNewLayout(bool multiScreens) {
    const auto &manager = viewerManager();
    // populateMaxDisplayResolution() leaves the field alone when it gets no size, so without this
    // reset an outdated maximum would survive.
    fMaxDisplayResolution.reset();
    populateMaxDisplayResolution();
    if (!multiScreens) {
        if (fIsMultiMonitorMode) {
            logger_.warning("requestNewLayout is ignored since multi-monitor-mode is true.");
            return;
        }
        sendRequestNewLayoutToProtocol(false);
        return;
    }
    if (fRequestDisplayLayoutInProgress) {
        logger_.warning(
            "Request display layout for multi-monitor mode is already in progress, ignore the new layout request.");
        return;
    }
    if (fMultiMonitorScreens.size() < 2) {
        logger_.warning(
            "Request display layout for multi-monitor was not sent, since requested screens count is less than 2.");
        return;
    }
    if (fWindowContollers.size() >= 2) {
        logger_.debug("Already in multi-monitor mode, no need to create new controllers");
    } else {
        // New controllers are gathered in a separate list because mainWindowController() must
        // still find the old main window during the first pass. The member list is replaced after
        // the loop.
        std::vector<std::shared_ptr<IStreamingWindowController>> created;
        auto factory = manager->getWindowControllerFactory();
        for (std::size_t i = 0; i < fMultiMonitorScreens.size(); ++i) {
            const auto &screen = fMultiMonitorScreens[i];
            if (i == 0) {
                if (auto main = mainWindowController()) {
                    // The buffer is cleared before closing, while the old controller still holds
                    // the received head that tells which buffer is its own.
                    clearDisplayBuffer(main);
                    main->prepareForClose();
                    main->close();
                }
            }
            if (!factory) {
                break;
            }
            auto controller = factory->createStreamingWindowController(
                platform::ui::Point{screen.frame().minX(), screen.frame().minY()},
                i == 0,
                manager,
                screen.frame().size);
            if (!controller) {
                continue;
            }
            controller->enterFullscreen(screen);
            created.push_back(std::move(controller));
        }
        fWindowContollers = std::move(created);
    }
    sendRequestNewLayoutToProtocol(true);
}

// Marks the request as waiting, then hands it to the adapter. Without an adapter it throws before
// touching any state. If the adapter throws, the earlier state is put back and the exception is
// passed on to the caller.
void DisplayLayoutManager::sendRequestNewLayoutToProtocol(bool multiScreens) {
    auto adapter = viewerManager()->getProtocolAdapter();
    if (!adapter) {
        throw ViewerError::error("Protocol adapter is nil, hence new layout cannot be requested!");
    }
    if (fRequestDisplayLayoutInProgress) {
        logger_.warning("requestNewLayout already in progress, ignoring sending a new layout request.");
    }
    // Copies of the state before the request, needed to undo the changes if the adapter throws.
    std::shared_ptr<protocols::DisplayLayout> received;
    bool unanswered = false;
    {
        // The lock covers just the bookkeeping and is released before the adapter is called, so an
        // answer that arrives during that call can take the mutex in
        // updateReceivedDisplayLayout().
        std::lock_guard lock(receivedLayoutMutex_);
        received = fReceivedDisplayLayout;
        unanswered = requestUnanswered_;
        // The earlier layout is replaced only if there is one to move. Say layout A is held: the
        // first request moves A to layoutBeforeRequest_ and leaves null behind. A second request
        // sent before any answer finds null, and A stays available for restoring.
        if (fReceivedDisplayLayout) {
            layoutBeforeRequest_ = std::exchange(fReceivedDisplayLayout, nullptr);
        }
        requestUnanswered_ = true;
    }
    try {
        adapter->requestNewLayout(multiScreens);
    } catch (...) {
        // Failed before it went out: the received layout and the wait stay as they were (the layout kept from before
        // is read only while a request waits), and the pointer is still mapped onto the remote side.
        std::lock_guard lock(receivedLayoutMutex_);
        // A layout that came in while the adapter was running is newer than the copy, so the
        // rollback must not overwrite it.
        if (!fReceivedDisplayLayout) {
            fReceivedDisplayLayout = std::move(received);
            requestUnanswered_ = unanswered;
        }
        throw;
    }
}

// Puts back the layout held before a request that was turned down. Returns false and changes
// nothing when no request is waiting, which is the case once updateReceivedDisplayLayout() has
// recorded an answer.
bool DisplayLayoutManager::restoreDisplayLayoutOfRefusedRequest() {
    std::lock_guard lock(receivedLayoutMutex_);
    if (!requestUnanswered_) {
        return false;
    }
    // Kept with the request: a later request that is refused as well finds the same layout.
    fReceivedDisplayLayout = layoutBeforeRequest_;
    return true;
}

// Asks the adapter for the largest size and stores it as a resolution. With no adapter or no size
// it logs a warning and keeps the field as it was.
void DisplayLayoutManager::populateMaxDisplayResolution() {
    auto adapter = viewerManager()->getProtocolAdapter();
    auto size = adapter ? adapter->getMaxDisplayResolution() : std::nullopt;
    if (!size) {
        logger_.warning("ProtocolAdapter or maxDisplayResolution is nil. Cannot populate display resolution.");
        return;
    }
    logger_.info([&] {
        return "The maxHeadWidth is " + layouttext::number(size->width) + " and maxHeadHeight is " +
               layouttext::number(size->height) + " for the display resolution.";
    });
    fMaxDisplayResolution = std::make_shared<ViewerDisplayResolution>(
        "Max Resolution", 0, ViewerDisplayResolution::Size{size->width, size->height});
}

// Starts the span in which further multi-screen requests are turned down. Sending a request does
// not set this flag, so the caller has to pair this call with completeDisplayLayoutRequest() or
// abandonDisplayLayoutRequest(); otherwise later multi-screen requests stay blocked.
void DisplayLayoutManager::beginDisplayLayoutRequest() {
    requireMainThread();
    fRequestDisplayLayoutInProgress = true;
}

void DisplayLayoutManager::completeDisplayLayoutRequest() {
    const auto &manager = viewerManager();
    // The flag and the current resolution are updated before the delegate is told, so a delegate
    // that reads them or starts another request from the callback sees the finished state.
    fRequestDisplayLayoutInProgress = false;
    fCurrentDisplayResolution = fRequestedDisplayResolution;
    if (auto delegate = manager->tarnikViewerDelegate()) {
        delegate->onDisplayResolutionChangeUpdated(
            fRequestedDisplayResolution ? fRequestedDisplayResolution
                                        : ViewerDisplayResolution::AdaptiveDisplayResolution());
    }
}

// Ends the request without success: the current resolution keeps its old value and the delegate is
// not called.
void DisplayLayoutManager::abandonDisplayLayoutRequest() {
    requireMainThread();
    fRequestDisplayLayoutInProgress = false;
}

// Takes the mutex instead of requiring the main thread, so other threads may call it. The result
// is null from the sending of a request until its answer or a restore.
std::shared_ptr<protocols::DisplayLayout> DisplayLayoutManager::receivedDisplayLayout() {
    std::lock_guard lock(receivedLayoutMutex_);
    return fReceivedDisplayLayout;
}

void DisplayLayoutManager::updateCursor(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->updateCursor(image, width, height, hotSpotX, hotSpotY);
    }
}

void DisplayLayoutManager::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->setCursor(cursor);
    }
}

void DisplayLayoutManager::refreshAllToolbars() {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->refreshToolbar();
    }
}

bool DisplayLayoutManager::setToolbarVisibility(bool isVisible) {
    requireMainThread();
    bool all = true;
    for (const auto &controller : fWindowContollers) {
        // The call stands to the left of && so that it still runs after an earlier controller
        // returned false. The other way round, the first failure would leave the remaining
        // toolbars unchanged. With no windows the result is true.
        all = controller->setToolbarVisibility(isVisible) && all;
    }
    return all;
}

void DisplayLayoutManager::updateUsername(const std::string &to) {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->updateUsername(to);
    }
}

void DisplayLayoutManager::setAllToolBarItemsEnabled(bool to) {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->setAllToolBarItemsEnabled(to);
    }
}

bool DisplayLayoutManager::areAllToolbarsVisible() {
    requireMainThread();
    // Without this test the loop would run zero times and report true for an empty list.
    if (fWindowContollers.empty()) {
        return false;
    }
    for (const auto &controller : fWindowContollers) {
        if (!controller->isToolbarVisible()) {
            return false;
        }
    }
    return true;
}

void DisplayLayoutManager::setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) {
    requireMainThread();
    for (const auto &controller : fWindowContollers) {
        controller->setToolbarRelativeMouseMode(to, exitRelativeModeText);
    }
}

// Asks the adapter to clear the buffer that belongs to this window's received head. A window that
// has not received a head counts as index -1 and is skipped.
void DisplayLayoutManager::clearDisplayBuffer(const std::shared_ptr<IStreamingWindowController> &controller) {
    auto head = controller->getReceivedDisplayHead();
    const int index = head ? head->receivedIndex : -1;
    if (index < 0) {
        return;
    }
    if (auto adapter = viewerManager()->getProtocolAdapter()) {
        adapter->clearDisplayBuffer(static_cast<std::int32_t>(index));
    }
}

void DisplayLayoutManager::closeAllWindowControllers(bool stopStreaming) {
    requireMainThread();
    // The member list is emptied first, so code that runs during closing finds no windows here,
    // and changes to the list cannot disturb this loop.
    auto taken = std::exchange(fWindowContollers, {});
    for (const auto &controller : taken) {
        clearDisplayBuffer(controller);
        if (!stopStreaming) {
            controller->prepareForClose();
        }
        // The lambda holds its own shared_ptr, which keeps the controller alive until close() has
        // run, even though the list has already let go of it.
        platform::async::executeOnMainThread([controller] { controller->close(); });
    }
}

// Rebuilds the list with the main window in it and closes the rest. Unlike
// closeAllWindowControllers(), it closes the windows directly within this call.
void DisplayLayoutManager::closeSecondaryWindowControllers() {
    requireMainThread();
    auto taken = std::exchange(fWindowContollers, {});
    for (const auto &controller : taken) {
        if (controller->isMainWindow()) {
            fWindowContollers.push_back(controller);
            continue;
        }
        clearDisplayBuffer(controller);
        controller->prepareForClose();
        controller->close();
    }
}

void DisplayLayoutManager::centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &window) {
    if (auto main = mainWindowController()) {
        main->centerWindow(window);
    }
}

// Replaces the main window with a new one at the given place; an empty origin is passed on to the
// factory as it is. Afterwards the list holds the new controller alone, or nothing if none could
// be made. Clearing the list closes no window, so secondary windows have to be closed before this
// call.
void DisplayLayoutManager::createMainController(
    std::optional<platform::ui::Point> origin, platform::ui::Size contentSize) {
    const auto &manager = viewerManager();
    if (auto main = mainWindowController()) {
        clearDisplayBuffer(main);
        main->prepareForClose();
        main->close();
    }
    logger_.info([&] {
        return "Restore Main Streaming Window Location { origin: " + optionalPointText(origin) +
               ", contentSize: " + layouttext::size(contentSize) + " } for MultiMonitor Mode";
    });
    auto factory = manager->getWindowControllerFactory();
    auto controller = factory ? factory->createStreamingWindowController(origin, true, manager, contentSize) : nullptr;
    fWindowContollers.clear();
    if (controller) {
        // A window made from the streaming window's layout is on screen from the start; nothing else shows the
        // main window that replaces the full-screen ones.
        controller->showWindow();
        fWindowContollers.push_back(std::move(controller));
    }
}

// Records the mode and the screens but opens no windows; that happens in the next
// sendRequestNewLayout(true).
void DisplayLayoutManager::enterMultiMonitorMode(std::vector<ScreenEntity> screens) {
    requireMainThread();
    fIsMultiMonitorMode = true;
    fMultiMonitorScreens = std::move(screens);
}

// Leaves the windows as they are. Clearing the flag is what lets sendRequestNewLayout(false)
// through again.
void DisplayLayoutManager::exitMultiMonitorMode() {
    requireMainThread();
    fIsMultiMonitorMode = false;
    fMultiMonitorScreens.clear();
}

} // namespace viewer
