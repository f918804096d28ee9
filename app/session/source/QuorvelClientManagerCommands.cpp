// QuorvelClientManager: the in-session commands of the menus and the viewer's shortcuts, and the feedback page.

#include "app/session/QuorvelClientManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IKalvorPortalApiGatewayFactory.h"

#include "viewer/TarnikViewer.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerShortcut.h"

#include "platform/foundation/UrlExtensions.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Url.h"

namespace app {

using platform::async::Task;

namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Folds a viewer result into the bool that the toggles return. A failure is only logged, with the
// prefix naming the command; when the viewer gives no error text, the prefix stands alone in the
// log.
bool QuorvelClientManager::viewerCommand(const viewer::ViewerCommandResult &result, const std::string &warningPrefix) {
    if (!result.success) {
        logger.warning(warningPrefix + result.errorMessage.value_or(""));
    }
    return result.success;
}

bool QuorvelClientManager::toggleFullscreenSingleMonitor() {
    return viewerCommand(
        currentViewer()->updateStreamingWindowState(viewer::ViewerStreamingWindowStateAction::toggleFullscreen),
        "toggleFullscreen failed: ");
}

bool QuorvelClientManager::toggleFullscreenSelectedMonitors() {
    return viewerCommand(
        currentViewer()->updateStreamingWindowState(
            viewer::ViewerStreamingWindowStateAction::toggleFullscreenSelectedMonitors),
        "toggleFullscreenSelectedMonitors failed: ");
}

bool QuorvelClientManager::toggleFullscreenAllMonitors() {
    return viewerCommand(
        currentViewer()->updateStreamingWindowState(
            viewer::ViewerStreamingWindowStateAction::toggleFullscreenAllMonitors),
        "toggleFullscreenAllMonitors failed: ");
}

bool QuorvelClientManager::triggerRelativeMouseMode() {
    return viewerCommand(currentViewer()->triggerRelativeMouseMode(), "triggerRelativeMouseMode failed: ");
}

// Dispatches on the modifier combination first and on the key second. A key with no branch is
// logged and then dropped. The toggles' results can be ignored here because viewerCommand has
// already logged a failure.
void QuorvelClientManager::handleShortcut(const viewer::ViewerShortcut &shortcut) {
    logger.info("Handle shortcut: " + shortcut.description());
    const std::string_view key = viewer::rawValue(shortcut.key());
    switch (shortcut.type()) {
        case viewer::ViewerShortcutType::ControlAlt:
            // With Control and Alt, Enter toggles full screen on one monitor and F12 stops
            // streaming. The second argument is the one stopStreaming fills with
            // shouldNavigateHome, so F12 also asks for the way home.
            if (key == "Enter") {
                (void)toggleFullscreenSingleMonitor();
            } else if (key == "F12") {
                (void)tarnikViewerOrchestrator->stopStreaming(false, true);
            }
            return;
        case viewer::ViewerShortcutType::ControlShift:
            if (key == "F8") {
                (void)triggerRelativeMouseMode();
            }
            return;
        // These two combinations carry no command; naming them keeps the switch free of a default.
        case viewer::ViewerShortcutType::ControlAltShift:
        case viewer::ViewerShortcutType::ShiftAlt:
            return;
    }
}

// The context holds the stored state and the viewer the visible one. The new value goes to the
// viewer first and is stored only once the viewer has accepted it: if current is true, next is
// false, and a refusal leaves the stored true in place, so the following call asks for false
// again.
void QuorvelClientManager::toggleToolbarVisibility() {
    const bool current = currentUserContext->showStreamingWindowToolbar();
    const bool next = !current;
    logger.info("Toggle toolbar visibility from: " + boolText(current) + " to: " + boolText(next));
    const auto result = currentViewer()->toggleToolbarVisibility(next);
    if (!result.success) {
        logger.error("TarnikViewer setToolbarVisibility failed: " + result.errorMessage.value_or(""));
        return;
    }
    currentUserContext->setShowStreamingWindowToolbar(next);
    // Drawn after the value is stored, so that the menus can pick up the new state.
    _applicationMenuManager->renderMenus();
}

// A null resolution is allowed: it is logged as (nil) and handed to the viewer as it is.
void QuorvelClientManager::changeDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &to) {
    logger.info("Change display resolution request to : " + (to ? to->description() : std::string("(nil)")));
    (void)currentViewer()->updateStreamingViewSize(to);
}

void QuorvelClientManager::openFeedbackUrl() {
    logger.info("Feedback menu item selected");
    auto apiEndpoint = currentUserContext->getApiEndpoint();
    auto csrfToken = currentUserContext->getCsrfToken();
    // The gateway needs both values, so the command ends here when either is missing.
    if (!apiEndpoint || !csrfToken) {
        return;
    }
    // Endpoint, token and cookies are read before the work moves to the pool, so the request
    // carries the values that held when the menu item was chosen.
    auto gateway = kalvorPortalGatewayFactory->create(
        services::GatewaySettingsEntity(*apiEndpoint, *csrfToken, currentUserContext->getCookies()));
    // The method does not wait for the answer. The captured self keeps this object alive while the
    // task still needs its logger, browser helper and window manager.
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [self = shared_from_this(), gateway]() -> Task<void> {
            std::optional<services::GetFeedBackUrlResponseModel> answer;
            std::exception_ptr failure;
            try {
                answer = co_await gateway->getFeedbackUrlAsync();
            } catch (...) {
                // C++ allows no co_await inside a handler; keeping the exception lets the code
                // below deal with it outside.
                failure = std::current_exception();
            }
            if (failure) {
                self->logger.error(
                    "kalvorPortalGateway::getFeedbackUrl failed: " + platform::core::describeFailure(failure));
                co_return;
            }
            const auto text = answer ? answer->feedbackUrl : std::nullopt;
            // An empty text would parse as a relative reference: it is no URL to open.
            const auto url = text && !text->empty() ? platform::foundation::Url::parse(*text) : std::nullopt;
            // Three answers lead past this branch to the modal: no text, an empty text and a text
            // that does not parse. A failed request has already ended the task above and shows
            // neither page nor modal.
            if (url) {
                self->logger.info("Opening feedback url in browser");
                if (!self->uiUtility->launchWithSystemBrowserAllowHttp(*url)) {
                    self->logger.warning("Could not launch feedback url: " + platform::foundation::maskedUrl(*text));
                }
                co_return;
            }
            self->logger.info("Displaying feedback modal");
            // The task was spawned on the pool, so the window work is handed to the main thread;
            // self is captured again because this lambda may run after the coroutine has ended.
            runOnMainThread([self] { self->_quorvelClientWindowManager->showFeedbackWindow(); });
        },
        logger);
}

} // namespace app
