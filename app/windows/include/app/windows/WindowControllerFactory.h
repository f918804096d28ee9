#pragma once

#include "app/windows/IWindowControllerFactory.h"
#include "app/windows/ServiceMarkers.h"

#include "services/IQuorvelClientIdProvider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services {
class IQuorvelFeedbackService;
class IQuorvelSessionService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

class IApplicationMenuManager;
class IDependencyResolver;
class ITarnikViewerOrchestrator;
class IUIUtility;

class WindowControllerFactory final : public IWindowControllerFactory {
public:
    // The windows that other parts of the application build: each maker receives what the factory hands on
    // (its own services included) and returns the controller, or null while that window does not exist yet.
    struct OtherWindows {
        std::function<std::shared_ptr<ISwitchUserWindowController>(
            std::shared_ptr<IQuorvelClientManager>, std::vector<std::string>)>
            switchUser;
        std::function<std::shared_ptr<IClientOptionWindowController>(
            std::shared_ptr<services::IQuorvelClientIdProvider>,
            std::shared_ptr<services::IQuorvelSettingsService>,
            std::shared_ptr<services::IQuorvelSessionService>,
            std::shared_ptr<IClientOptionWindowDelegate>)>
            clientOption;
        std::function<std::shared_ptr<IFeedbackWindowController>(
            std::shared_ptr<ITarnikViewerOrchestrator>,
            std::shared_ptr<services::IQuorvelFeedbackService>,
            std::shared_ptr<CurrentUserContext>)>
            feedback;
    };

    WindowControllerFactory(
        std::shared_ptr<IApplicationMenuManager> menuManager,
        std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
        std::shared_ptr<services::IQuorvelFeedbackService> quorvelFeedbackService,
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
        OtherWindows otherWindows = {},
        std::shared_ptr<IDependencyResolver> dependencyResolver = nullptr);

    std::shared_ptr<INavigationWindowController> createNavigationWindowController() override;
    std::shared_ptr<IModalWindowController> createModalWindowController(double width, double height) override;
    std::shared_ptr<ISwitchUserWindowController> createSwitchUserWindowController(
        std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) override;
    std::shared_ptr<IClientOptionWindowController>
    createClientOptionWindowController(std::shared_ptr<IClientOptionWindowDelegate> delegate) override;
    std::shared_ptr<IAboutAppWindowController>
    createAboutAppWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) override;
    std::shared_ptr<IThirdPartyNoticesWindowController> createThirdPartyNoticesWindowController() override;
    std::shared_ptr<IEndUserAgreementWindowController>
    createEndUserAgreementWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) override;
    std::shared_ptr<IFeedbackWindowController> createFeedbackWindowController() override;

private:
    std::shared_ptr<IApplicationMenuManager> menuManager_;
    std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService_;
    std::shared_ptr<services::IQuorvelFeedbackService> quorvelFeedbackService_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::shared_ptr<IUIUtility> uiUtility_;
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator_;
    OtherWindows otherWindows_;
    std::shared_ptr<IDependencyResolver> dependencyResolver_;
};

} // namespace app
