/*
 * Declares a single interface for page navigation, modal pages, separate windows and the hand-offs
 * to the system and file browsers, so that callers hold no window controllers. Requests name a
 * purpose and return no window; the only object handed out is the current page. The client manager
 * arrives through configure instead of at construction, so configure has to come before the calls
 * that make windows needing it.
 */
#pragma once

#include "app/interfaces/NavParam.h"
#include "app/interfaces/UserLoginType.h"

#include "platform/foundation/Url.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class IQuorvelClientManager;
class IViewController;

// The one object through which the application opens, shows, hides and closes its windows (streaming windows
// aside). Main thread only.
class IQuorvelClientWindowManager {
public:
    virtual ~IQuorvelClientWindowManager() = default;
    virtual void configure(const std::shared_ptr<IQuorvelClientManager> &clientManager) = 0;
    virtual void activateMainWindow() = 0;
    virtual void minimizeMainWindow() = 0;
    virtual void hideMainWindow() = 0;
    virtual void showMainWindow() = 0;
    virtual void navigateTo(const std::string &route, const NavParams &params) = 0;
    [[nodiscard]] virtual std::shared_ptr<IViewController> getCurrentViewController() = 0;
    virtual void showSwitchUserWindow(const std::vector<std::string> &instanceUsers) = 0;
    virtual void showClientOptionWindow() = 0;
    virtual void showFleetLoginModal(UserLoginType userLoginType) = 0;
    // Takes what either kind of logon needs: the login type that showFleetLoginModal takes and the
    // user list that showSwitchUserWindow takes.
    virtual void showLogonWindow(UserLoginType userLoginType, const std::vector<std::string> &instanceUsers) = 0;
    virtual void showUserSettingsUI() = 0;
    virtual bool openFileBrowser() = 0;
    virtual void openSystemBrowser(const std::optional<platform::foundation::Url> &url) = 0;
    virtual void showThirdPartyNoticesWindow() = 0;
    virtual void showPerformanceWindow() = 0;
    virtual void showAboutAppWindow() = 0;
    virtual void showFeedbackWindow() = 0;
    virtual void showEndUserLicenseAgreement() = 0;
    virtual void closeModalWindow() = 0;
    virtual void closeSwitchUserWindow() = 0;
    virtual void closeClientOptionWindow() = 0;
    virtual bool showReconnectAlert(const std::string &message) = 0;
    virtual void refreshLocalization(const std::string &code) = 0;
    virtual void onAppLaunchStreamingStarted() = 0;
};

} // namespace app
