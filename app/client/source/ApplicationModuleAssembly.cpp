#include "app/ApplicationModuleAssembly.h"

#include "app/AppNavigationRoutesRegistrar.h"
#include "app/CurrentUserContext.h"
#include "app/DeploymentSettings.h"
#include "app/ErrorPageViewController.h"
#include "app/IApplicationMenuManager.h"
#include "app/ICertificateBasedAuthManager.h"
#include "app/IDependencyResolver.h"
#include "app/IQuorvelClientManager.h"
#include "app/ISessionKind.h"
#include "app/QuorvelClientWindowManager.h"
#include "app/QuorvelCommandLine.h"
#include "app/QuorvelTimerFactory.h"
#include "app/Registering.h"
#include "app/TarnikViewerOrchestrator.h"
#include "app/UIUtility.h"
#include "app/WindowControllerFactory.h"
#include "app/diagnostics/FileUtility.h"
#include "app/diagnostics/QuorvelLogFileUploadManager.h"
#include "app/diagnostics/QuorvelPresignedUpload.h"
#include "app/updates/UpdateManager.h"

#include "services/IJsonConverterService.h"
#include "services/IKalvorDataChannelService.h"
#include "services/ILanguageService.h"
#include "services/IQuorvelFeedbackService.h"
#include "services/IQuorvelSessionService.h"
#include "viewer/TarnikViewer.h"

#include "common/LogManager.h"

namespace app {

namespace {

using platform::di::ObjectScope;
using platform::di::Resolver;

// The window manager asks the session's kind of the user context, which lives below the windows.
class UserContextSessionKind final : public ISessionKind {
public:
    explicit UserContextSessionKind(std::shared_ptr<CurrentUserContext> context) : context_(std::move(context)) {}
    [[nodiscard]] std::optional<bool> isImageBuilder() const override { return context_->isImageBuilder(); }
    [[nodiscard]] std::optional<bool> isAppBlockBuilder() const override { return context_->isAppBlockBuilder(); }

private:
    std::shared_ptr<CurrentUserContext> context_;
};

UpdateDeployment updateDeployment(const DeploymentSettings &settings) {
    UpdateDeployment deployment;
    deployment.productionHost = settings.updateHost;
    deployment.betaHost = settings.betaUpdateHost;
    deployment.publicKeyBase64 = settings.updatePublicKey;
    if (settings.caFile) {
        // Archives are larger than the bodies a session admits by default.
        platform::foundation::UrlSessionConfiguration configuration;
        configuration.maximumBodyBytes = std::size_t{512} << 20;
        deployment.session = settings.makeSession(std::move(configuration));
    }
    return deployment;
}

} // namespace

// Not registered until they are built, so that resolving them (or what needs them) fails with the container's own
// "Cannot resolve <interface>": IKalvorPortalJSBridgeFactory, IStartAppUrlViewController, IPreSessionViewController,
// IFleetLoginViewController, IAppLaunchViewController, IMenuActionHandler, IApplicationMenuManager,
// IExternalSAMLManager, ICertificateBasedAuthManager, IUserpoolManager, ISessionTimeManager, IHealthCheckManager,
// IQuorvelClientManager and TarnikViewer.
void ApplicationModuleAssembly::assemble(platform::di::Container &container) {
    registerFactory<IUIUtility>(container, [](Resolver &) {
        return std::make_shared<UIUtility>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<CurrentUserContext>(container, [](Resolver &) {
        return std::make_shared<CurrentUserContext>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<IQuorvelCommandLine>(container, [](Resolver &) {
        return QuorvelCommandLine::shared();
    }).inObjectScope(ObjectScope::container);
    registerFactory<IUpdateManager>(container, [](Resolver &r) {
        return std::make_shared<UpdateManager>(
            requireDependency<services::IQuorvelSettingsService>(r),
            updateDeployment(*DeploymentSettings::current()),
            common::getLogger());
    }).inObjectScope(ObjectScope::container);
    registerFactory<IWindowControllerFactory>(container, [](Resolver &r) {
        auto menuManager = requireDependency<IApplicationMenuManager>(r);
        auto clientIdProvider = requireDependency<services::IQuorvelClientIdProvider>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        auto sessionService = requireDependency<services::IQuorvelSessionService>(r);
        auto feedbackService = requireDependency<services::IQuorvelFeedbackService>(r);
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto orchestrator = requireDependency<ITarnikViewerOrchestrator>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        return std::make_shared<WindowControllerFactory>(
            std::move(menuManager),
            std::move(clientIdProvider),
            std::move(settingsService),
            std::move(sessionService),
            std::move(feedbackService),
            std::move(currentUserContext),
            std::move(uiUtility),
            std::move(orchestrator));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IErrorPageViewController>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        auto uiUtility = requireDependency<IUIUtility>(r);
        auto clientManager = requireDependency<IQuorvelClientManager>(r);
        auto languageService = requireDependency<services::ILanguageService>(r);
        return std::make_shared<ErrorPageViewController>(
            std::move(currentUserContext), std::move(uiUtility), std::move(clientManager), std::move(languageService));
    }).inObjectScope(ObjectScope::graph);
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
    registerFactory<IQuorvelPresignedUrlFetcher>(container, [](Resolver &r) {
        auto deployment = DeploymentSettings::current();
        return std::make_shared<QuorvelPresignedUrlFetcher>(
            common::getLogger(),
            requireDependency<services::IQuorvelClientIdProvider>(r),
            deployment->logUploadEndpoints,
            deployment->session());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelTimerFactory>(container, [](Resolver &) {
        return std::make_shared<QuorvelTimerFactory>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<IQuorvelLogFileStowaUploader>(container, [](Resolver &) {
        return std::make_shared<QuorvelLogFileStowaUploader>(
            common::getLogger(), DeploymentSettings::current()->session());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IFileUtility>(container, [](Resolver &) {
        return std::make_shared<FileUtility>();
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelLogFileUploadManager>(container, [](Resolver &r) {
        auto fetcher = requireDependency<IQuorvelPresignedUrlFetcher>(r);
        auto uploader = requireDependency<IQuorvelLogFileStowaUploader>(r);
        auto commandLine = requireDependency<IQuorvelCommandLine>(r);
        // Resolved for the order of the dependencies; the manager works on the files itself.
        (void)requireDependency<IFileUtility>(r);
        auto settingsService = requireDependency<services::IQuorvelSettingsService>(r);
        // The limit of four uploads in flight and the thread of each pass are the manager's own.
        return std::make_shared<QuorvelLogFileUploadManager>(
            common::getLogger(),
            std::move(fetcher),
            std::move(uploader),
            [commandLine] { return commandLine->isBetaEnvironment(); },
            std::move(settingsService));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<IQuorvelClientWindowManager>(container, [](Resolver &r) {
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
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
}

} // namespace app
