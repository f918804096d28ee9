/*
 * Turns a chosen menu item into a call on the client manager or its window manager. Ids are tried
 * in a fixed order: catalog entries and display resolutions by prefix, then the user switch, then
 * a table of exact ids. Items that stand for data are looked up again in the menu manager by id
 * and tag. Launching by name and switching user are awaited on the thread pool, and their failures
 * do not reach the caller. setClientManager must come first, since without a live client manager
 * an action is only logged.
 */
#include "app/menus/MenuActionHandler.h"

#include "app/interfaces/IAppLaunchViewController.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/K.h"
#include "app/menus/MenuAction.h"
#include "app/menus/MenuIds.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSettingsService.h"
#include "services/models/CatalogApplicationEntity.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"

#include <functional>
#include <string_view>
#include <utility>

namespace app {

namespace {

using platform::async::Task;

// What an optional text prints as: Optional("text"), or nil.
std::string optionalDescription(const std::optional<std::string> &text) {
    return text ? "Optional(\"" + *text + "\")" : std::string("nil");
}

// The commands that map onto one call, by exact id, in the order they are looked up.
struct Command {
    std::string_view id;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they need from the client manager.
    void (*run)(IQuorvelClientManager &clientManager);
};

// Without a window manager the command quietly does nothing.
void withWindows(IQuorvelClientManager &clientManager, const std::function<void(IQuorvelClientWindowManager &)> &f) {
    if (auto windows = clientManager.quorvelClientWindowManager()) {
        f(*windows);
    }
}

// Adding a command takes one line here, provided its id does not start with the catalog or display
// resolution prefix, because handleAction takes those before it reaches the table. Some entries
// share a call: endSession and logOut stop the viewer with the same arguments, while disconnect
// passes false first. Entering and leaving full screen are the same toggle, so the menu has to
// show the one that fits the current state.
constexpr Command kCommands[] = {
    {MenuIds::appAbout, [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.showAboutAppWindow(); }); }},
    {MenuIds::appPrefrences, [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.showUserSettingsUI(); }); }},
    {MenuIds::disconnect, [](IQuorvelClientManager &c) { (void)c.stopViewer(false, true); }},
    {MenuIds::endSession, [](IQuorvelClientManager &c) { (void)c.stopViewer(true, true); }},
    {MenuIds::logOut, [](IQuorvelClientManager &c) { (void)c.stopViewer(true, true); }},
    {MenuIds::clientOption,
     [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.showClientOptionWindow(); }); }},
    {MenuIds::fileOpenFileBrowser,
     [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { (void)w.openFileBrowser(); }); }},
    {MenuIds::fileOpenApplicationManager,
     [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.activateMainWindow(); }); }},
    {MenuIds::viewEnterFullscreen, [](IQuorvelClientManager &c) { (void)c.toggleFullscreenSingleMonitor(); }},
    {MenuIds::viewExitFullscreen, [](IQuorvelClientManager &c) { (void)c.toggleFullscreenSingleMonitor(); }},
    {MenuIds::viewEnterFullscreenAllMonitors, [](IQuorvelClientManager &c) { (void)c.toggleFullscreenAllMonitors(); }},
    {MenuIds::viewEnterFullscreenSelectedMonitors,
     [](IQuorvelClientManager &c) { (void)c.toggleFullscreenSelectedMonitors(); }},
    {MenuIds::switchApp, [](IQuorvelClientManager &c) { (void)c.triggerSwitchApp(); }},
    {MenuIds::sendCtrlAltDelete, [](IQuorvelClientManager &c) { c.sendCtrlAltDelete(); }},
    {MenuIds::performance,
     [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.showPerformanceWindow(); }); }},
    {MenuIds::viewToggleToolbar, [](IQuorvelClientManager &c) { c.toggleToolbarVisibility(); }},
    {MenuIds::feedback, [](IQuorvelClientManager &c) { c.openFeedbackUrl(); }},
    {MenuIds::troubleshooting,
     [](IQuorvelClientManager &c) {
         withWindows(c, [](auto &w) { w.openSystemBrowser(K::QuorvelTroubleshootingUrl()); });
     }},
    {MenuIds::userGuide,
     [](IQuorvelClientManager &c) { withWindows(c, [](auto &w) { w.openSystemBrowser(K::QuorvelUserGuideUrl()); }); }},
};

} // namespace

MenuActionHandler::MenuActionHandler(platform::logging::Logger logger) : logger(std::move(logger)) {}

// The client manager is held weakly and locked for each action, so this handler does not keep it
// alive. The settings service may be null, in which case a chosen resolution is applied but not
// saved.
void MenuActionHandler::setClientManager(
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService) {
    quorvelClientManager = clientManager;
    this->settingsService = std::move(settingsService);
}

void MenuActionHandler::handleAction(const MenuAction &action) {
    // The locked pointer keeps the client manager alive for the whole of the call, and the tasks
    // started below take copies of it.
    auto clientManager = quorvelClientManager.lock();
    if (!clientManager) {
        logger.warning("Cannot handleAction in MenuActionHandler since ApplicationClientManager is nil");
        return;
    }
    const std::string &id = action.id;
    // Matched by prefix because the entries under this menu are data, told apart by the rest of
    // the id and the tag. Any id beginning this way ends here, even when no entry is found for it.
    if (id.starts_with(MenuIds::catalog)) {
        launchCatalogApplication(clientManager, action);
        return;
    }
    if (id.starts_with(MenuIds::viewDisplayResolution)) {
        changeDisplayResolution(clientManager, action);
        return;
    }
    // Kept out of the table because it awaits a reply and needs this handler for its logging,
    // which a captureless table entry cannot reach. The task holds both the handler and the client
    // manager.
    if (id == MenuIds::switchUser) {
        platform::async::spawn(
            platform::async::ThreadPool::shared(),
            [self = shared_from_this(), clientManager] { return self->handleSwitchUserAction(clientManager); },
            logger);
        return;
    }
    for (const auto &command : kCommands) {
        if (command.id == id) {
            command.run(*clientManager);
            return;
        }
    }
    logger.warning("No action handler found for " + id);
}

// Finds the application by the id and tag of the action. When the menu manager or the entry is
// gone, for instance because the item is no longer registered, the click has no effect.
void MenuActionHandler::launchCatalogApplication(
    const std::shared_ptr<IQuorvelClientManager> &clientManager, const MenuAction &action) {
    auto menus = clientManager->applicationMenuManager();
    if (!menus) {
        return;
    }
    auto entry = menus->menuItemData<services::CatalogApplicationEntity>(MenuItemKey{action.id, action.tag});
    if (!entry) {
        return;
    }
    // With the catalog page in the main window, the entry does what a click on its tile does: before a session it
    // opens one for the application (the data channel is not open yet), in a session it launches it there.
    if (auto windows = clientManager->quorvelClientWindowManager()) {
        // The cast succeeds only while the current page is one that can launch applications; with
        // any other page, or none, the launch goes through the client manager below.
        if (auto catalog = std::dynamic_pointer_cast<IAppLaunchViewController>(windows->getCurrentViewController())) {
            catalog->launchApplication(*entry);
            return;
        }
    }
    // The application's name is what the instance launches by.
    std::string appName = entry->appName();
    // This lambda is itself a coroutine, so its captures live in the lambda object and not in the
    // coroutine's frame. The object has to last until the task ends. The name is captured by
    // value, so the task does not depend on the menu entry.
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [self = shared_from_this(), clientManager, appName]() -> Task<void> {
            std::exception_ptr failure;
            try {
                co_await clientManager->launchAppAsync(appName, std::nullopt);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                self->logger.error(
                    "launchAppAsync failed in ManueActionHandler:  " + platform::core::describeFailure(failure));
            }
        },
        logger);
}

// Applies the resolution to the session first and then saves it as the user's setting.
void MenuActionHandler::changeDisplayResolution(
    const std::shared_ptr<IQuorvelClientManager> &clientManager, const MenuAction &action) {
    auto menus = clientManager->applicationMenuManager();
    if (!menus) {
        return;
    }
    auto resolution =
        menus->menuItemData<std::shared_ptr<const viewer::ViewerDisplayResolution>>(MenuItemKey{action.id, action.tag});
    // Two cases are covered: no data under this key, and data that holds a null pointer.
    if (!resolution || !*resolution) {
        return;
    }
    clientManager->changeDisplayResolution(*resolution);
    if (settingsService) {
        (void)settingsService->setViewerSetting(viewer::ViewerUserSetting::displayResolution(*resolution));
    }
}

// Takes the client manager by value so that the coroutine's frame owns it while suspended; a
// reference could dangle by the time the reply comes.
Task<void> MenuActionHandler::handleSwitchUserAction(std::shared_ptr<IQuorvelClientManager> clientManager) {
    std::optional<platform::datachannel::SwitchUserMessage> reply;
    bool failed = false;
    try {
        reply = co_await clientManager->switchUserAsync();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_return;
    }
    if (!reply) {
        logger.error("Error while sending SwitchUserRequest: Response is nil");
    } else if (!reply->success) {
        // Stays empty when the refusal carries no error. A refusal with the message "busy" is
        // logged as Optional("busy"), one without an error as nil.
        std::optional<std::string> message;
        if (reply->error) {
            message = reply->error->errorMessage;
        }
        logger.error("Error while sending SwitchUserRequest: " + optionalDescription(message));
    } else {
        logger.info("Switch User message successfully sent to DataChannel");
    }
}

} // namespace app
