/*
 * Tells the dependency container how to build the application's objects, from the shared user
 * context up to the client manager that ties them together. A factory resolves what its object
 * needs and passes it on, so one request for the client manager builds a large part of the graph.
 * Objects with container scope are made once and shared; the others have graph scope. The
 * deployment settings supply the CA file, network sessions, update hosts and upload endpoints.
 * Where two objects need each other, one of them is connected later, at start or through the
 * resolver.
 */
#include "app/client/ApplicationModuleAssembly.h"

#include "app/catalog/AppLaunchViewController.h"
#include "app/client/AppNavigationRoutesRegistrar.h"
#include "app/client/DeploymentSettings.h"
#include "app/client/QuorvelCommandLine.h"
#include "app/diagnostics/FileUtility.h"
#include "app/diagnostics/QuorvelLogFileUploadManager.h"
#include "app/diagnostics/QuorvelPresignedUpload.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IDependencyResolver.h"
#include "app/interfaces/IExternalSAMLManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/interfaces/Registering.h"
#include "app/interfaces/UIUtility.h"
#include "app/menus/ApplicationMenuManager.h"
#include "app/menus/FeedbackWindowController.h"
#include "app/menus/MenuActionHandler.h"
#include "app/session/CertificateBasedAuthManager.h"
#include "app/session/ClientOptionWindowController.h"
#include "app/session/FleetLoginViewController.h"
#include "app/session/HealthCheckManager.h"
#include "app/session/QuorvelClientManager.h"
#include "app/session/QuorvelSessionMetricTrackerDelegate.h"
#include "app/session/SessionTimeManager.h"
#include "app/session/SwitchUserWindowController.h"
#include "app/session/TarnikViewerOrchestrator.h"
#include "app/session/UserpoolManager.h"
#include "app/signin/ExternalSAMLManager.h"
#include "app/signin/KalvorPortalJSBridge.h"
#include "app/signin/PreSessionViewController.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/updates/UpdateManager.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/ISessionKind.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "services/IExternalSAMLService.h"
#include "services/IJsonConverterService.h"
#include "services/IKalvorDataChannelService.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/ILanguageService.h"
#include "services/IQuorvelCatalogService.h"
#include "services/IQuorvelClientIdProvider.h"
#include "services/IQuorvelEndpointParser.h"
#include "services/IQuorvelFeedbackService.h"
#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/IQuorvelUserSettingCategoryProvider.h"
#include "services/IQuorvelUserpoolService.h"
#include "viewer/TarnikViewer.h"
#include "viewer/TarnikViewerFactory.h"

#include "platform/logging/LogManager.h"

#include "platform/async/Clock.h"
#include "platform/foundation/UserDefaults.h"

namespace app {

namespace {

using platform::di::ObjectScope;
using platform::di::Resolver;

// The window manager asks the session's kind of the user context, which lives below the windows.
class UserContextSessionKind final : public ISessionKind {
public:
    explicit UserContextSessionKind(std::shared_ptr<CurrentUserContext> context) : context_(std::move(context)) {}
    // Nothing is cached here: each call asks the shared context again, so a change there shows at
    // the next call. A caller must tell an empty value from false, since the return type allows
    // for a kind that is not known.
    [[nodiscard]] std::optional<bool> isImageBuilder() const override { return context_->isImageBuilder(); }
    [[nodiscard]] std::optional<bool> isAppBlockBuilder() const override { return context_->isAppBlockBuilder(); }

private:
    std::shared_ptr<CurrentUserContext> context_;
};

// Copies the hosts and the key as they stand, even when they are empty. The session is filled in
// only when a CA file is configured; without one it keeps the default of UpdateDeployment.
UpdateDeployment updateDeployment(const DeploymentSettings &settings) {
    UpdateDeployment deployment;
    deployment.productionHost = settings.updateHost;
    deployment.betaHost = settings.betaUpdateHost;
    deployment.publicKeyBase64 = settings.updatePublicKey;
    if (settings.caFile) {
        // Archives are larger than the bodies a session admits by default.
        platform::net::UrlSessionConfiguration configuration;
        // 512 times 1,048,576 is 536,870,912 bytes, or 512 MiB. The shift is done in std::size_t,
        // so with 64 bits a larger limit such as 4096 << 20 would not overflow as it would in a
        // 32-bit int.
        configuration.maximumBodyBytes = std::size_t{512} << 20;
        // This is a separate session, not the one that session() shares, so the raised limit
        // applies to the updater alone. makeSession puts the CA file into the configuration
        // itself.
        deployment.session = settings.makeSession(std::move(configuration));
    }
    return deployment;
}

// The windows of the application's other modules, made as the window-controller factory asks for them.
WindowControllerFactory::OtherWindows otherWindows() {
    WindowControllerFactory::OtherWindows windows;
    // The client manager arrives as an argument when the window is asked for, so the
    // window-controller factory needs none when it is built. It could not resolve one there: the
    // client manager depends on the window manager, which depends on that factory.
    windows.switchUser = [](std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> users) {
        // The builder accounts' password is the deployment's, read from its settings file at each use.
        auto controller = std::make_shared<SwitchUserWindowController>(
            platform::logging::getLogger(),
            std::make_shared<platform::foundation::UserDefaults>(DeploymentSettings::file()));
        // The constructor gets only the logger and the settings store. The client manager and the
        // user list arrive here, so this call has to come before the controller is handed out.
        controller->configure(std::move(clientManager), std::move(users));
        return controller;
    };
    windows.clientOption = &ClientOptionWindowController::create;
    windows.feedback = &makeFeedbackWindowController;
    return windows;
}

} // namespace

// Only records the factories; they run later, when something is resolved. A factory may therefore
// name a type registered further down, as the window-controller factory does with the menu
// manager, and the registrations can stand in any order. The services and the IDependencyResolver
// that the factories ask for are not registered here, so they must be in the container too before
// the first resolution that needs them.
void ApplicationModuleAssembly::assemble(platform::di::Container &container) {
    registerFactory<IUIUtility>(container, [](Resolver &) {
        return std::make_shared<UIUtility>();
    }).inObjectScope(ObjectScope::container);
    // The view controllers, the managers and the window manager's session kind all read this one
    // object. With graph scope, separate resolutions could hand them different contexts, and what
    // one of them stored would be missing for the others.
    registerFactory<CurrentUserContext>(container, [](Resolver &) {
        return std::make_shared<CurrentUserContext>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<IQuorvelCommandLine>(container, [](Resolver &) {
        return QuorvelCommandLine::shared();
    }).inObjectScope(ObjectScope::container);
    // The restart check needs the concrete orchestrator, so the interface pointer is cast first.
    // If another class were registered for the interface, the cast would give null, the weak
    // pointer would stay empty and no restart would be held back.
    registerFactory<IUpdateManager>(container, [](Resolver &r) {
        // A restart into an installed update waits while the viewer signs in or streams.
        std::weak_ptr<TarnikViewerOrchestrator> orchestrator =
            std::dynamic_pointer_cast<TarnikViewerOrchestrator>(requireDependency<ITarnikViewerOrchestrator>(r));
        // The deployment is converted once, when the manager is made. As the manager has container
        // scope, a later DeploymentSettings::setCurrent does not change its hosts, key or session.
        return std::make_shared<UpdateManager>(
            requireDependency<services::IQuorvelSettingsService>(r),
            updateDeployment(*DeploymentSettings::current()),
            platform::logging::getLogger(),
            platform::async::Clock::system(),
            UpdaterControllerFactory{},
            nullptr,
            nullptr,
            [orchestrator] {
                // True means that the restart has to wait, which holds for every state but
                // LoggedOut. The weak pointer keeps this callback from prolonging the life of the
                // orchestrator and its viewer; once the orchestrator is gone, lock() gives null
                // and the answer is false.
                auto running = orchestrator.lock();
                return running && running->userControlState() != UserControlState::LoggedOut;
            });
    }).inObjectScope(ObjectScope::container);
    registerFactory<IWindowControllerFactory>(container, [](Resolver &r) {
        // Each dependency is resolved in a statement of its own, because C++ does not fix the
        // order in which the arguments of a call are evaluated. The std::move calls in the
        // constructor call are mere casts, so their order does not matter. The factories below
        // that resolve several dependencies work the same way.
        auto menuManager = requireDependency<IApplicationMenuManager>(r);
        auto clientIdProvider = requireDependency<services::IQuorvelClientIdProvider>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        auto sessionService = requireDependency<services::IQuorvelSessionService>(r);
        auto feedbackService = requireDependency<services::IQuorvelFeedbackService>(r);
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto orchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        // The arguments follow the constructor and the statements above follow the resolution
        // order, which differ: the UI utility is resolved after the orchestrator but passed before
        // it.
        return std::make_shared<WindowControllerFactory>(
            std::move(menuManager),
            std::move(clientIdProvider),
            std::move(settingsService),
            std::move(sessionService),
            std::move(feedbackService),
            std::move(currentUserContext),
            std::move(uiUtility),
            std::move(orchestrator),
            otherWindows());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IKalvorPortalJSBridgeFactory>(container, [](Resolver &r) {
        auto jsonConverterService = requireDependency<services::IJsonConverterService>(r);
        auto clientIdProvider = requireDependency<services::IQuorvelClientIdProvider>(r);
        return std::make_shared<KalvorPortalJSBridgeFactory>(
            std::move(jsonConverterService), std::move(clientIdProvider));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IStartAppUrlViewController>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        // If the client manager does not exist yet, it is built at this point, along with all it
        // needs. The reverse dependency must not be added: a client manager whose factory asked
        // for a page would send the resolution round in a circle. The same holds for the other
        // pages that take the client manager.
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto languageService = requireDependency<services::ILanguageService>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        return std::make_shared<StartAppUrlViewController>(
            std::move(currentUserContext),
            std::move(uiUtility),
            std::move(clientManager),
            std::move(languageService),
            std::move(settingsService));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IPreSessionViewController>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto bridgeFactory = requireDependency<IKalvorPortalJSBridgeFactory>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        auto sessionService = requireDependency<services::IQuorvelSessionService>(r);
        auto endpointParser = requireDependency<services::IQuorvelEndpointParser>(r);
        // The portal's pages are verified against the deployment's CA file too, as its web API is.
        PreSessionPageSettings pageSettings;
        if (auto deployment = DeploymentSettings::current()) {
            // Assigned as it is, so a deployment with no CA file passes on an unset value rather
            // than an empty path. The controller keeps what was current when it was made; a later
            // setCurrent does not reach it.
            pageSettings.trustedCaFile = deployment->caFile;
        }
        return std::make_shared<PreSessionViewController>(
            std::move(currentUserContext),
            std::move(uiUtility),
            std::move(clientManager),
            std::move(bridgeFactory),
            std::move(settingsService),
            std::move(sessionService),
            std::move(endpointParser),
            std::move(pageSettings));
    }).inObjectScope(ObjectScope::graph);
    // Its stop message names the class, not the interface.
    registerFactory<IExternalSAMLManager, ExternalSAMLManager>(container, [](Resolver &r) {
        return std::make_shared<ExternalSAMLManager>(requireDependency<services::IExternalSAMLService>(r));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IErrorPageViewController>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto languageService = requireDependency<services::ILanguageService>(r);
        return std::make_shared<ErrorPageViewController>(
            std::move(currentUserContext), std::move(uiUtility), std::move(clientManager), std::move(languageService));
    }).inObjectScope(ObjectScope::graph);
    // This page has no route in AppNavigationRoutesRegistrar, so registerRoutes does not create
    // it. It comes into being only when something resolves the interface itself.
    registerFactory<IFleetLoginViewController>(container, [](Resolver &r) {
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        return std::make_shared<FleetLoginViewController>(std::move(clientManager), std::move(currentUserContext));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IAppLaunchViewController>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto catalogService = requireDependency<services::IQuorvelCatalogService>(r);
        auto sessionService = requireDependency<services::IQuorvelSessionService>(r);
        // Container scope makes this the same manager that the orchestrator holds. A separate one
        // for the page would not share its state with the streaming side.
        auto certificateBasedAuthManager = requireDependency<ICertificateBasedAuthManager>(r);
        // The page's own defaults are the rest: item identifiers, logo, theme, no footer links, no polling. Its
        // images come from the deployment's hosts, so it loads them through the deployment's session.
        return std::make_shared<AppLaunchViewController>(
            std::move(currentUserContext),
            std::move(uiUtility),
            std::move(clientManager),
            std::move(catalogService),
            std::move(sessionService),
            std::move(certificateBasedAuthManager),
            DeploymentSettings::current()->session());
    }).inObjectScope(ObjectScope::graph);
    // The client manager hands it the settings service and itself when it starts.
    registerFactory<IMenuActionHandler>(container, [](Resolver &) {
        // Built with a logger alone, because resolving the client manager here would close a loop:
        // client manager, menu manager, action handler and client manager again. Container scope
        // ensures that the handler completed at start is the one the menu manager holds; with a
        // fresh handler for each resolution, another user could get one that was never completed.
        return std::make_shared<MenuActionHandler>(platform::logging::getLogger());
    }).inObjectScope(ObjectScope::container);
    // Both the window-controller factory and the client manager receive the menu manager.
    // Container scope gives them the same one, so they act on the same menu state.
    registerFactory<IApplicationMenuManager>(container, [](Resolver &r) {
        auto jsonConverterService = requireDependency<services::IJsonConverterService>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        auto menuActionHandler = requireDependency<IMenuActionHandler>(r);
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto orchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        // The constructor takes the action handler and the user context before the settings service.
        return std::make_shared<ApplicationMenuManager>(
            std::move(jsonConverterService),
            std::move(menuActionHandler),
            std::move(currentUserContext),
            std::move(settingsService),
            std::move(orchestrator),
            platform::logging::getLogger());
    }).inObjectScope(ObjectScope::container);
    // Made once, and with it the one viewer it drives. The update check, the menus, the windows,
    // the user pool manager and the client manager all get this instance, so the control state
    // that one of them reads is the state the others act on. A second orchestrator would resolve a
    // second viewer and the two would know nothing of each other.
    registerFactory<ITarnikViewerOrchestrator>(container, [](Resolver &r) {
        auto viewer = requireDependency<viewer::TarnikViewer>(r);
        auto jsonConverterService = requireDependency<services::IJsonConverterService>(r);
        auto dataChannelService = requireDependency<services::IKalvorDataChannelService>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        auto certificateBasedAuthManager = requireDependency<ICertificateBasedAuthManager>(r);
        // The constructor takes the data channel before the JSON converter.
        return std::make_shared<TarnikViewerOrchestrator>(
            std::move(viewer),
            std::move(dataChannelService),
            std::move(jsonConverterService),
            std::move(settingsService),
            std::move(certificateBasedAuthManager));
    }).inObjectScope(ObjectScope::container);
    registerFactory<IAppNavigationRoutesRegistrar>(container, [](Resolver &r) {
        return std::make_shared<AppNavigationRoutesRegistrar>(requireDependency<IDependencyResolver>(r));
    }).inObjectScope(ObjectScope::graph);
    // The orchestrator's factory resolves this manager, so nothing resolved here may lead back to
    // the orchestrator. A feature that needs both belongs in an object above them, as with the
    // client manager, or has to be connected after construction.
    registerFactory<ICertificateBasedAuthManager>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto dataChannelService = requireDependency<services::IKalvorDataChannelService>(r);
        auto gatewayFactory = requireDependency<services::IKalvorPortalApiGatewayFactory>(r);
        auto timerFactory = requireDependency<IQuorvelTimerFactory>(r);
        return std::make_shared<CertificateBasedAuthManager>(
            platform::logging::getLogger(),
            std::move(gatewayFactory),
            std::move(dataChannelService),
            std::move(timerFactory),
            std::move(currentUserContext));
    }).inObjectScope(ObjectScope::container);
    registerFactory<IUserpoolManager>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto userpoolService = requireDependency<services::IQuorvelUserpoolService>(r);
        auto timerFactory = requireDependency<IQuorvelTimerFactory>(r);
        // The dependency runs one way: the orchestrator's factory does not ask for the user pool
        // manager, so either of the two can be resolved first.
        auto orchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        return std::make_shared<UserpoolManager>(
            platform::logging::getLogger(),
            std::move(userpoolService),
            std::move(timerFactory),
            std::move(currentUserContext),
            std::move(orchestrator));
    }).inObjectScope(ObjectScope::container);
    // Despite its graph scope, one of these lives as long as the client manager, which is made
    // once and keeps the instance it was given. Resolving the interface again in another graph
    // yields a separate manager that the client manager does not use. The same goes for the health
    // check manager and the log upload manager.
    registerFactory<ISessionTimeManager>(container, [](Resolver &r) {
        return std::make_shared<SessionTimeManager>(
            platform::logging::getLogger(), requireDependency<CurrentUserContext>(r));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IHealthCheckManager>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto gatewayFactory = requireDependency<services::IKalvorPortalApiGatewayFactory>(r);
        auto timerFactory = requireDependency<IQuorvelTimerFactory>(r);
        return std::make_shared<HealthCheckManager>(
            platform::logging::getLogger(),
            std::move(currentUserContext),
            std::move(gatewayFactory),
            std::move(timerFactory));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelPresignedUrlFetcher>(container, [](Resolver &r) {
        // The pointer is kept for the whole factory so that the endpoints and the session come
        // from the same settings, even if another thread calls setCurrent in between.
        auto deployment = DeploymentSettings::current();
        return std::make_shared<QuorvelPresignedUrlFetcher>(
            platform::logging::getLogger(),
            requireDependency<services::IQuorvelClientIdProvider>(r),
            deployment->logUploadEndpoints,
            deployment->session());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelTimerFactory>(container, [](Resolver &) {
        return std::make_shared<QuorvelTimerFactory>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<IQuorvelLogFileStowaUploader>(container, [](Resolver &) {
        // The temporary returned by current() lives until the end of this statement, which is
        // enough because session() returns a shared pointer of its own. Under unchanged settings
        // this is the same session that the URL fetcher and the app launch page use.
        return std::make_shared<QuorvelLogFileStowaUploader>(
            platform::logging::getLogger(), DeploymentSettings::current()->session());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IFileUtility>(container, [](Resolver &) {
        return std::make_shared<FileUtility>();
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelLogFileUploadManager>(container, [](Resolver &r) {
        auto fetcher = requireDependency<IQuorvelPresignedUrlFetcher>(r);
        auto uploader = requireDependency<IQuorvelLogFileStowaUploader>(r);
        // The callback below captures this pointer by value, so the command line lives at least as
        // long as the callback. It also puts the beta question each time it is called instead of
        // fixing the answer when the manager is made.
        auto commandLine = requireDependency<IQuorvelCommandLine>(r);
        // Resolved for the order of the dependencies; the manager works on the files itself.
        (void)requireDependency<IFileUtility>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        // The limit of four uploads in flight and the thread of each pass are the manager's own.
        return std::make_shared<QuorvelLogFileUploadManager>(
            platform::logging::getLogger(),
            std::move(fetcher),
            std::move(uploader),
            [commandLine] { return commandLine->isBetaEnvironment(); },
            std::move(settingsService));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelClientWindowManager>(container, [](Resolver &r) {
        // The context goes only into the session-kind adapter, so the window manager's constructor
        // sees ISessionKind and not the context. The local variable is moved from there and must
        // not be used afterwards.
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        // Resolving the registrar creates no page yet. The window manager must not have the routes
        // registered from its constructor, since it may be under construction as part of the
        // client manager that the pages need.
        auto routesRegistrar = requireDependency<IAppNavigationRoutesRegistrar>(r);
        auto orchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        auto windowControllerFactory = requireDependency<IWindowControllerFactory>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        return std::make_shared<QuorvelClientWindowManager>(
            std::make_shared<UserContextSessionKind>(std::move(currentUserContext)),
            std::move(routesRegistrar),
            std::move(windowControllerFactory),
            std::move(orchestrator),
            std::move(uiUtility));
    }).inObjectScope(ObjectScope::container);
    registerFactory<IQuorvelClientManager>(container, [](Resolver &r) {
        // Named fields take the place of a long argument list, so they can be filled in the order
        // of resolution without regard to a constructor's parameters. By the time the window
        // manager is resolved, the context, the menu manager, the orchestrator and the UI utility
        // exist already and are reused through their container scope.
        QuorvelClientManager::Collaborators c;
        c.currentUserContext = requireDependency<CurrentUserContext>(r);
        c.applicationMenuManager = requireDependency<IApplicationMenuManager>(r);
        c.tarnikViewerOrchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        c.languageService = requireDependency<services::ILanguageService>(r);
        c.quorvelSessionService = requireDependency<services::IQuorvelSessionService>(r);
        c.userSettingsCategoryProvider = requireDependency<services::IQuorvelUserSettingCategoryProvider>(r);
        c.uiUtility = requireDependency<IUIUtility>(r);
        c.kalvorPortalGatewayFactory = requireDependency<services::IKalvorPortalApiGatewayFactory>(r);
        c.sessionTimeManager = requireDependency<ISessionTimeManager>(r);
        c.healthCheckManager = requireDependency<IHealthCheckManager>(r);
        c.settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        c.externalSAMLManager = requireDependency<IExternalSAMLManager>(r);
        c.quorvelLogFileUploadManager = requireDependency<IQuorvelLogFileUploadManager>(r);
        c.quorvelClientWindowManager = requireDependency<IQuorvelClientWindowManager>(r);
        c.quorvelUserpoolManager = requireDependency<IUserpoolManager>(r);
        // The instances are verified against the deployment's CA file, as the portal is.
        if (auto deployment = DeploymentSettings::current(); deployment && deployment->caFile) {
            // This field takes the path as text, unlike the page settings of the pre-session
            // controller. With no CA file it keeps the default of Collaborators.
            c.trustedCaFile = deployment->caFile->string();
        }
        return std::make_shared<QuorvelClientManager>(std::move(c));
    }).inObjectScope(ObjectScope::container);
    // A new viewer for every resolution; the orchestrator, made once, asks for the one it drives.
    registerFactory<viewer::TarnikViewer>(container, [](Resolver &) {
        // Each viewer gets a metric delegate of its own. Resolving this type outside the
        // orchestrator's factory yields a viewer that the orchestrator does not drive, so code
        // that wants the running one has to go through the orchestrator.
        return viewer::TarnikViewerFactory::create(
            std::make_shared<QuorvelSessionMetricTrackerDelegate>(platform::logging::getLogger()));
    }).inObjectScope(ObjectScope::graph);
}

} // namespace app
