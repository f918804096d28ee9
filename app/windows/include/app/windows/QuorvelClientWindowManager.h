/*
 * Holds the application's window controllers as shared pointers and turns each request into a call
 * on one of them. Its collaborators arrive in two steps: the constructor takes the factory, the
 * route registrar, the session flags, the orchestrator and the UI utility, and configure adds the
 * client manager that several of the factory's methods ask for. A controller made on first use
 * stays in its field, so a later show or close reaches the same one.
 */
#pragma once

#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace platform::ui {
class Alert;
}

namespace app {

class IAboutAppWindowController;
class IAppNavigationRoutesRegistrar;
class IClientOptionWindowController;
class IEndUserAgreementWindowController;
class IFeedbackWindowController;
class IModalWindowController;
class INavigationWindowController;
class ISessionKind;
class ISwitchUserWindowController;
class ITarnikViewerOrchestrator;
class IThirdPartyNoticesWindowController;
class IUIUtility;
class IWindowControllerFactory;

// Owns the main and modal windows, makes every other window controller on first use and keeps it, forwards
// navigation to the main window's navigator, and hands viewer windows to the orchestrator. Main thread only.
class QuorvelClientWindowManager final : public IQuorvelClientWindowManager {
public:
    QuorvelClientWindowManager(
        std::shared_ptr<ISessionKind> currentUserContext,
        std::shared_ptr<IAppNavigationRoutesRegistrar> appNavigationRoutesRegistrar,
        std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
        std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
        std::shared_ptr<IUIUtility> uiUtility);
    // Members are released in reverse order of declaration, so the alert and the window
    // controllers go before the client manager, the factory and the logger they may have been made
    // with. A controller that another owner still holds lives on.
    ~QuorvelClientWindowManager() override;

    // Until this runs clientManager_ is null, yet the factory needs it for the switch-user, about
    // and agreement controllers.
    void configure(const std::shared_ptr<IQuorvelClientManager> &clientManager) override;
    void activateMainWindow() override;
    void minimizeMainWindow() override;
    void hideMainWindow() override;
    void showMainWindow() override;
    void navigateTo(const std::string &route, const NavParams &params) override;
    [[nodiscard]] std::shared_ptr<IViewController> getCurrentViewController() override;
    void showSwitchUserWindow(const std::vector<std::string> &instanceUsers) override;
    void showClientOptionWindow() override;
    void showFleetLoginModal(UserLoginType userLoginType) override;
    void showLogonWindow(UserLoginType userLoginType, const std::vector<std::string> &instanceUsers) override;
    void showUserSettingsUI() override;
    bool openFileBrowser() override;
    void openSystemBrowser(const std::optional<platform::foundation::Url> &url) override;
    void showThirdPartyNoticesWindow() override;
    void showPerformanceWindow() override;
    void showAboutAppWindow() override;
    void showFeedbackWindow() override;
    void showEndUserLicenseAgreement() override;
    void closeModalWindow() override;
    void closeSwitchUserWindow() override;
    void closeClientOptionWindow() override;
    bool showReconnectAlert(const std::string &message) override;
    void refreshLocalization(const std::string &code) override;
    void onAppLaunchStreamingStarted() override;

    // The controllers made so far (null until made).
    [[nodiscard]] const std::shared_ptr<INavigationWindowController> &mainWindowController() const {
        // This getter and those below return a reference to the field itself, so the result
        // follows later changes of the field. Copy the pointer to keep a controller alive
        // independently of the manager.
        return mainWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IModalWindowController> &mainModalWindowController() const {
        return mainModalWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IAboutAppWindowController> &aboutAppWindowController() const {
        return fAboutAppWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IThirdPartyNoticesWindowController> &thirdPartyNoticesWindowController() const {
        return fThirdPartyNoticesWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IEndUserAgreementWindowController> &endUserAgreementWindowController() const {
        return fEndUserAgreementWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<ISwitchUserWindowController> &switchUserWindowController() const {
        return fSwitchUserWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IClientOptionWindowController> &clientOptionWindowController() const {
        return fClientOptionWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<IFeedbackWindowController> &feedbackWindowController() const {
        return fFeedbackWindowController_;
    }
    [[nodiscard]] const std::shared_ptr<platform::ui::Alert> &confirmReconnectAlert() const {
        return confirmReconnectAlert_;
    }

private:
    platform::logging::Logger logger_;
    // Seen only as ISessionKind, whose two flags are optional: an unset flag is a third case
    // beside true and false.
    std::shared_ptr<ISessionKind> currentUserContext_;
    // Has to fill the route table before the first navigation, because the navigator throws for a
    // route it does not hold.
    std::shared_ptr<IAppNavigationRoutesRegistrar> appNavigationRoutesRegistrar_;
    // Keeps none of the controllers it makes, so the fields below are what let a second request
    // find the first one's window.
    std::shared_ptr<IWindowControllerFactory> windowControllerFactory_;
    std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator_;
    std::shared_ptr<IUIUtility> uiUtility_;
    std::shared_ptr<IQuorvelClientManager> clientManager_;
    // One controller serves the modal pages in turn. Its show does not block, so the caller goes
    // on while the page is still up, until closeModalWindow.
    std::shared_ptr<IModalWindowController> mainModalWindowController_;
    // The main window controller owns the navigator, which in turn owns the registered pages; this
    // share therefore keeps the whole page set alive.
    std::shared_ptr<INavigationWindowController> mainWindowController_;
    std::shared_ptr<ISwitchUserWindowController> fSwitchUserWindowController_;
    std::shared_ptr<IClientOptionWindowController> fClientOptionWindowController_;
    std::shared_ptr<IFeedbackWindowController> fFeedbackWindowController_;
    // The controller's getWindow() may return null, so code that shows the window has to allow for
    // that.
    std::shared_ptr<IAboutAppWindowController> fAboutAppWindowController_;
    std::shared_ptr<IThirdPartyNoticesWindowController> fThirdPartyNoticesWindowController_;
    // Its show() returns only when the modal session has ended, unlike that of the modal window
    // controller above.
    std::shared_ptr<IEndUserAgreementWindowController> fEndUserAgreementWindowController_;
    // Not a product of the factory, which has no method for alerts.
    std::shared_ptr<platform::ui::Alert> confirmReconnectAlert_;
};

} // namespace app
