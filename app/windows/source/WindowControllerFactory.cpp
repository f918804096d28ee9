/*
 * Creates the window controllers, a new one on each call, and leaves it to the caller to keep
 * them. Controllers whose classes are known here are built and configured directly. The switch
 * user, client option and feedback windows come from the callables in otherWindows_ instead, and
 * the result is null where one is not set. The services received in the constructor are passed on
 * to the controllers that need them.
 */
#include "app/windows/WindowControllerFactory.h"

#include "app/interfaces/AppDependencyProvider.h"
#include "app/windows/AboutAppWindowController.h"
#include "app/windows/EndUserAgreementWindowController.h"
#include "app/windows/ModalWindowController.h"
#include "app/windows/NavigationController.h"
#include "app/windows/NavigationWindowController.h"
#include "app/windows/ThirdPartyNoticesWindowController.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

WindowControllerFactory::WindowControllerFactory(
    std::shared_ptr<IApplicationMenuManager> menuManager,
    std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
    std::shared_ptr<services::IQuorvelFeedbackService> quorvelFeedbackService,
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
    OtherWindows otherWindows,
    std::shared_ptr<IDependencyResolver> dependencyResolver)
    : menuManager_(std::move(menuManager)), clientIdProvider_(std::move(clientIdProvider)),
      settingsService_(std::move(settingsService)), quorvelSessionService_(std::move(quorvelSessionService)),
      quorvelFeedbackService_(std::move(quorvelFeedbackService)), currentUserContext_(std::move(currentUserContext)),
      uiUtility_(std::move(uiUtility)), viewerOrchestrator_(std::move(viewerOrchestrator)),
      otherWindows_(std::move(otherWindows)), dependencyResolver_(std::move(dependencyResolver)) {}

// The window controller and its navigator need each other, so they are joined in two steps: the
// navigator takes the controller when it is constructed, and the controller gets the navigator
// afterwards. Both links are in place before the caller sees the controller.
std::shared_ptr<INavigationWindowController> WindowControllerFactory::createNavigationWindowController() {
    auto windowController = std::make_shared<NavigationWindowController>("NavigationWindow");
    auto navigator = std::make_shared<NavigationController>(windowController);
    windowController->setNavigator(navigator);
    windowController->setMenuManager(menuManager_);
    return windowController;
}

std::shared_ptr<IModalWindowController>
WindowControllerFactory::createModalWindowController(double width, double height) {
    // An injected resolver takes precedence. The shared provider is looked up only when none was
    // given, and at the time of the call rather than in the constructor.
    std::shared_ptr<IDependencyResolver> resolver = dependencyResolver_;
    if (!resolver) {
        resolver = AppDependencyProvider::shared();
    }
    // Titled only, with no close button, so the window has to be closed from code.
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {width, height}}, ui::windowStyleTitled);
    window->setIdentifier("ModalWindow");
    return ModalWindowController::create(std::move(resolver), std::move(window), platform::logging::getLogger());
}

std::shared_ptr<ISwitchUserWindowController> WindowControllerFactory::createSwitchUserWindowController(
    std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) {
    // The callable is tested first because calling an unset one would fail. Callers must therefore
    // expect null.
    return otherWindows_.switchUser ? otherWindows_.switchUser(std::move(clientManager), std::move(instanceUsers))
                                    : nullptr;
}

std::shared_ptr<IClientOptionWindowController>
WindowControllerFactory::createClientOptionWindowController(std::shared_ptr<IClientOptionWindowDelegate> delegate) {
    // The services are copied and only the delegate is moved, so the factory can create another
    // window later.
    return otherWindows_.clientOption
               ? otherWindows_.clientOption(
                     clientIdProvider_, settingsService_, quorvelSessionService_, std::move(delegate))
               : nullptr;
}

std::shared_ptr<IAboutAppWindowController>
WindowControllerFactory::createAboutAppWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) {
    auto controller = std::make_shared<AboutAppWindowController>("AboutAppWindow");
    // Configured before it is returned, so callers never hold a controller without its client
    // manager.
    controller->configure(std::move(clientManager));
    return controller;
}

std::shared_ptr<IThirdPartyNoticesWindowController> WindowControllerFactory::createThirdPartyNoticesWindowController() {
    // The name must match the one that loadWindow compares with, or the controller would have no
    // window.
    return std::make_shared<ThirdPartyNoticesWindowController>("ThirdPartyNoticesWindow");
}

std::shared_ptr<IEndUserAgreementWindowController>
WindowControllerFactory::createEndUserAgreementWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) {
    auto controller = std::make_shared<EndUserAgreementWindowController>("EndUserAgreementWindow");
    // Besides the client manager, this window gets the UI utility and the settings service, as
    // copies that the factory keeps using.
    controller->configure(std::move(clientManager), uiUtility_, settingsService_);
    return controller;
}

std::shared_ptr<IFeedbackWindowController> WindowControllerFactory::createFeedbackWindowController() {
    // Takes everything from the factory's own members, so the caller needs no client manager to
    // ask for this window.
    return otherWindows_.feedback
               ? otherWindows_.feedback(viewerOrchestrator_, quorvelFeedbackService_, currentUserContext_)
               : nullptr;
}

} // namespace app
