/*
 * Declares the creation methods through which the window manager gets its controllers as
 * interfaces, without knowing their classes or how they are wired. Because the factory keeps
 * nothing it makes, the returned shared pointer is the caller's to hold: a caller that drops it
 * cannot ask the factory for the same controller again.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace app {

class IAboutAppWindowController;
class IClientOptionWindowController;
class IClientOptionWindowDelegate;
class IEndUserAgreementWindowController;
class IFeedbackWindowController;
class IModalWindowController;
class INavigationWindowController;
class IQuorvelClientManager;
class ISwitchUserWindowController;
class IThirdPartyNoticesWindowController;

// Makes every window controller of the application shell; keeps nothing. Main thread only.
class IWindowControllerFactory {
public:
    virtual ~IWindowControllerFactory() = default;
    virtual std::shared_ptr<INavigationWindowController> createNavigationWindowController() = 0;
    // The size is settled at creation; IModalWindowController offers no way to change it
    // afterwards.
    virtual std::shared_ptr<IModalWindowController> createModalWindowController(double width, double height) = 0;
    // The user list goes in at creation, so a controller kept from an earlier call was made with
    // that call's list.
    virtual std::shared_ptr<ISwitchUserWindowController> createSwitchUserWindowController(
        std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) = 0;
    virtual std::shared_ptr<IClientOptionWindowController>
    createClientOptionWindowController(std::shared_ptr<IClientOptionWindowDelegate> delegate) = 0;
    virtual std::shared_ptr<IAboutAppWindowController>
    createAboutAppWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) = 0;
    virtual std::shared_ptr<IThirdPartyNoticesWindowController> createThirdPartyNoticesWindowController() = 0;
    virtual std::shared_ptr<IEndUserAgreementWindowController>
    createEndUserAgreementWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) = 0;
    virtual std::shared_ptr<IFeedbackWindowController> createFeedbackWindowController() = 0;
};

} // namespace app
