/*
 * Opens, closes and steers the client's windows on behalf of the rest of the application.
 * configure must run first: it stores the client manager and creates the main and modal window
 * controllers, which the other methods test for. The secondary windows are created through the
 * factory on first request and then kept in fields, so later requests reuse them. Showing those
 * windows is handed to the main thread, while navigation goes to the main window's navigator and
 * viewer functions go to the orchestrator.
 */
#include "app/windows/QuorvelClientWindowManager.h"

#include "app/interfaces/IClientOptionWindowController.h"
#include "app/interfaces/IFeedbackWindowController.h"
#include "app/interfaces/IFleetLoginViewController.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/ISwitchUserWindowController.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/K.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/NavigationError.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/windows/IAboutAppWindowController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/IEndUserAgreementWindowController.h"
#include "app/windows/IModalWindowController.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/ISessionKind.h"
#include "app/windows/IThirdPartyNoticesWindowController.h"
#include "app/windows/IWindowControllerFactory.h"

#include "viewer/TarnikViewer.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/Alert.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

// Only stores the collaborators and gets a logger. No window controller exists until configure or
// one of the show methods asks the factory for it.
QuorvelClientWindowManager::QuorvelClientWindowManager(
    std::shared_ptr<ISessionKind> currentUserContext,
    std::shared_ptr<IAppNavigationRoutesRegistrar> appNavigationRoutesRegistrar,
    std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
    std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
    std::shared_ptr<IUIUtility> uiUtility)
    : logger_(platform::logging::getLogger()), currentUserContext_(std::move(currentUserContext)),
      appNavigationRoutesRegistrar_(std::move(appNavigationRoutesRegistrar)),
      windowControllerFactory_(std::move(windowControllerFactory)),
      tarnikViewerOrchestrator_(std::move(tarnikViewerOrchestrator)), uiUtility_(std::move(uiUtility)) {}

QuorvelClientWindowManager::~QuorvelClientWindowManager() = default;

// May be called again: the client manager is replaced each time, but controllers that already
// exist are kept. The routes are therefore registered once, together with the creation of the main
// window controller.
void QuorvelClientWindowManager::configure(const std::shared_ptr<IQuorvelClientManager> &clientManager) {
    clientManager_ = clientManager;
    if (!mainWindowController_) {
        mainWindowController_ = windowControllerFactory_->createNavigationWindowController();
        auto navigator = mainWindowController_ ? mainWindowController_->navigator() : nullptr;
        // The cast yields null both for a missing navigator and for one that does not implement
        // INavigationRegistrar. In either case the routes are skipped and the controller is still
        // kept.
        if (auto *registrar = dynamic_cast<INavigationRegistrar *>(navigator.get());
            registrar && appNavigationRoutesRegistrar_) {
            appNavigationRoutesRegistrar_->registerRoutes(*registrar);
        }
    }
    if (!mainModalWindowController_) {
        mainModalWindowController_ = windowControllerFactory_->createModalWindowController(
            K::ModalWindowDefaultSize.width, K::ModalWindowDefaultSize.height);
    }
}

void QuorvelClientWindowManager::activateMainWindow() {
    if (mainWindowController_) {
        mainWindowController_->activate();
    }
}

// Checks isOpen as well, so a window that is not open is left alone; activateMainWindow and
// hideMainWindow need only the controller.
void QuorvelClientWindowManager::minimizeMainWindow() {
    if (mainWindowController_ && mainWindowController_->isOpen()) {
        mainWindowController_->minimize();
    }
}

void QuorvelClientWindowManager::hideMainWindow() {
    if (mainWindowController_) {
        mainWindowController_->hide();
    }
}

// Unlike its neighbours, which quietly do nothing without a main window controller, this one
// throws, so a call before configure is reported to the caller. The window is activated first and
// then sent to its home page.
void QuorvelClientWindowManager::showMainWindow() {
    if (!mainWindowController_) {
        throw NavigationError::nullReference("mainWindowController");
    }
    mainWindowController_->activate();
    mainWindowController_->navigator()->navigateHome();
}

void QuorvelClientWindowManager::navigateTo(const std::string &route, const NavParams &params) {
    if (mainWindowController_) {
        mainWindowController_->navigator()->navigateTo(route, params);
    }
}

// Null when there is no main window controller; otherwise it is whatever the navigator reports as
// current.
std::shared_ptr<IViewController> QuorvelClientWindowManager::getCurrentViewController() {
    return mainWindowController_ ? mainWindowController_->navigator()->getCurrentViewController() : nullptr;
}

// Needs the client manager, because the factory passes it to the new controller. Creation happens
// on the calling thread, and only the work on the window itself is moved to the main thread.
void QuorvelClientWindowManager::showSwitchUserWindow(const std::vector<std::string> &instanceUsers) {
    if (!clientManager_) {
        logger_.error("showSwitchUserWindow failed as clientManager is nil");
        return;
    }
    if (!fSwitchUserWindowController_) {
        fSwitchUserWindowController_ =
            windowControllerFactory_->createSwitchUserWindowController(clientManager_, instanceUsers);
    }
    runOnMainThread([this] {
        // If the factory returned null, the field is still empty here and the task ends without
        // effect. The next request then asks the factory again.
        auto controller = fSwitchUserWindowController_;
        auto window = controller ? controller->window() : nullptr;
        if (!window) {
            return;
        }
        // The window is placed relative to the viewer's streaming window, so without a viewer
        // there is nothing to place it on.
        auto viewer = tarnikViewerOrchestrator_ ? tarnikViewerOrchestrator_->tarnikViewer() : nullptr;
        if (!viewer) {
            return;
        }
        // The streaming window becomes the parent, and the level is set one above it: over a
        // streaming window at level 0, this window gets level 1 and stays in front. Without a
        // streaming window both steps are skipped, but the centring call is still made.
        if (auto streaming = viewer->getStreamingWindow()) {
            window->setParentWindow(streaming);
            window->setLevel(streaming->level() + 1);
        }
        viewer->centerWindowOnStreamingWindow(window, true);
    });
}

// The client manager is handed to the factory as the window's delegate, which is why the window
// cannot be created without it.
void QuorvelClientWindowManager::showClientOptionWindow() {
    if (!clientManager_) {
        logger_.error("showClientOptionWindow failed as clientManager is nil");
        return;
    }
    if (!fClientOptionWindowController_) {
        logger_.info("showing the client option window");
        fClientOptionWindowController_ = windowControllerFactory_->createClientOptionWindowController(clientManager_);
    }
    runOnMainThread([this] {
        if (fClientOptionWindowController_) {
            fClientOptionWindowController_->showOptionsWindow();
        }
    });
}

// Passes the type of the view controller to show rather than an instance, with the login type
// wrapped as its navigation parameter. Without the modal window controller from configure, nothing
// is shown.
void QuorvelClientWindowManager::showFleetLoginModal(UserLoginType userLoginType) {
    if (!mainModalWindowController_) {
        return;
    }
    NavParams params{FleetLoginNavParam{userLoginType}};
    mainModalWindowController_->show(ViewControllerType::of<IFleetLoginViewController>(), params);
}

// Chooses the logon interface by session kind: image builder and app block builder sessions get
// the switch user window, all others the fleet login modal. An unknown kind counts as no, so if
// isImageBuilder is empty and isAppBlockBuilder is true, the switch user window is chosen. Each
// branch uses only one of the two arguments.
void QuorvelClientWindowManager::showLogonWindow(
    UserLoginType userLoginType, const std::vector<std::string> &instanceUsers) {
    bool imageBuilder = currentUserContext_ && currentUserContext_->isImageBuilder().value_or(false);
    bool appBlockBuilder = currentUserContext_ && currentUserContext_->isAppBlockBuilder().value_or(false);
    if (imageBuilder || appBlockBuilder) {
        showSwitchUserWindow(instanceUsers);
    } else {
        showFleetLoginModal(userLoginType);
    }
}

void QuorvelClientWindowManager::showUserSettingsUI() {
    if (tarnikViewerOrchestrator_) {
        tarnikViewerOrchestrator_->showUserSettingsUI();
    }
}

// Returns true only if the viewer reports success. A missing viewer is logged in the same form as
// a failure that carries no message, with "(Null)" in place of the reason.
bool QuorvelClientWindowManager::openFileBrowser() {
    auto viewer = tarnikViewerOrchestrator_ ? tarnikViewerOrchestrator_->tarnikViewer() : nullptr;
    if (!viewer) {
        logger_.error("TarnikViewer showFileStorageManagerUI failed: (Null)");
        return false;
    }
    auto result = viewer->showFileStorageManagerUI();
    if (!result.success) {
        logger_.error("TarnikViewer showFileStorageManagerUI failed: " + result.errorMessage.value_or("(Null)"));
    }
    return result.success;
}

void QuorvelClientWindowManager::openSystemBrowser(const std::optional<platform::foundation::Url> &url) {
    if (!url) {
        logger_.warning("Cannot open url in system browser as it is invalid");
        return;
    }
    // The missing utility is tested first, so the launch is tried only when there is one. Both
    // cases end in the same warning, and the caller is not told.
    if (!uiUtility_ || !uiUtility_->launchWithSystemBrowser(*url)) {
        logger_.warning("Could not launch url: " + url->absoluteString());
    }
}

void QuorvelClientWindowManager::showThirdPartyNoticesWindow() {
    if (!fThirdPartyNoticesWindowController_) {
        fThirdPartyNoticesWindowController_ = windowControllerFactory_->createThirdPartyNoticesWindowController();
    }
    auto window = fThirdPartyNoticesWindowController_ ? fThirdPartyNoticesWindowController_->getWindow() : nullptr;
    if (!window) {
        return;
    }
    // The lambda holds its own shared pointer, so the window stays alive until the task runs,
    // whatever happens to the controller in the meantime.
    runOnMainThread([window] { window->makeKeyAndOrderFront(); });
}

void QuorvelClientWindowManager::showPerformanceWindow() {
    if (tarnikViewerOrchestrator_) {
        tarnikViewerOrchestrator_->showPerformanceWindow();
    }
}

// The controller is configured with the client manager when it is created, hence the check before
// anything is built.
void QuorvelClientWindowManager::showAboutAppWindow() {
    if (!clientManager_) {
        logger_.error("showAboutAppWindow failed as clientManager is nil");
        return;
    }
    if (!fAboutAppWindowController_) {
        fAboutAppWindowController_ = windowControllerFactory_->createAboutAppWindowController(clientManager_);
    }
    auto window = fAboutAppWindowController_ ? fAboutAppWindowController_->getWindow() : nullptr;
    if (!window) {
        return;
    }
    runOnMainThread([window] { window->makeKeyAndOrderFront(); });
}

// Needs no client manager. The factory may return null, so the field is tested again inside the
// task.
void QuorvelClientWindowManager::showFeedbackWindow() {
    if (!fFeedbackWindowController_) {
        fFeedbackWindowController_ = windowControllerFactory_->createFeedbackWindowController();
    }
    runOnMainThread([this] {
        if (fFeedbackWindowController_) {
            fFeedbackWindowController_->show();
        }
    });
}

// Follows the same steps as showClientOptionWindow: check the client manager, create the
// controller once, then show it on the main thread.
void QuorvelClientWindowManager::showEndUserLicenseAgreement() {
    if (!clientManager_) {
        logger_.error("showEndUserLicenseAgreement failed as clientManager is nil");
        return;
    }
    if (!fEndUserAgreementWindowController_) {
        fEndUserAgreementWindowController_ =
            windowControllerFactory_->createEndUserAgreementWindowController(clientManager_);
    }
    runOnMainThread([this] {
        if (fEndUserAgreementWindowController_) {
            fEndUserAgreementWindowController_->show();
        }
    });
}

void QuorvelClientWindowManager::closeModalWindow() {
    if (mainModalWindowController_) {
        mainModalWindowController_->close();
    }
}

// Only closes the window. The controller stays in its field, so the next showSwitchUserWindow
// reuses it; closeClientOptionWindow works in the same way.
void QuorvelClientWindowManager::closeSwitchUserWindow() {
    if (fSwitchUserWindowController_) {
        fSwitchUserWindowController_->closeWindow();
    }
}

void QuorvelClientWindowManager::closeClientOptionWindow() {
    if (fClientOptionWindowController_) {
        fClientOptionWindowController_->closeOptionsWindow();
    }
}

// Blocks in runModal until the user answers, and returns true only for the reconnect button. The
// alert is built on the first call and then reused with a new message.
bool QuorvelClientWindowManager::showReconnectAlert(const std::string &message) {
    if (!confirmReconnectAlert_) {
        auto alert = std::make_shared<ui::Alert>();
        // With a height of 0 the view shows nothing itself; it contributes only its width of 450
        // to the alert's layout.
        alert->accessoryView = std::make_shared<ui::View>(ui::Rect{{0, 0}, {450, 0}});
        alert->alertStyle = ui::Alert::Style::informational;
        // The order of the buttons matters: reconnect is added first, so it is the one that
        // firstButtonReturn stands for.
        alert->addButton(TranslationLabels::localizedString("ReConnect", "ReConnect"));
        alert->addButton(TranslationLabels::localizedString("Cancel", "Cancel"));
        confirmReconnectAlert_ = std::move(alert);
    }
    confirmReconnectAlert_->messageText = message;
    return confirmReconnectAlert_->runModal() == ui::Alert::firstButtonReturn;
}

void QuorvelClientWindowManager::refreshLocalization(const std::string &code) {
    if (mainWindowController_) {
        mainWindowController_->refreshLocalization(code);
    }
}

void QuorvelClientWindowManager::onAppLaunchStreamingStarted() {
    if (mainWindowController_) {
        mainWindowController_->navigator()->onAppLaunchStreamingStarted();
    }
}

} // namespace app
