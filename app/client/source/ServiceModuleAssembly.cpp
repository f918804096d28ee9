/*
 * Tells the container how to build the client's service layer, with one factory for each
 * interface. Factories that need collaborators ask the resolver for them by interface, so the
 * wiring runs from JSON conversion and the client id through the gateway factory to the catalog,
 * session, feedback and user pool services, and from dimensions and publisher to the metric
 * service. CurrentUserContext is the one dependency not registered here; another assembly has to
 * supply it. Two factories read the current DeploymentSettings, which therefore have to be set
 * before those services are resolved.
 */
#include "app/client/ServiceModuleAssembly.h"

#include "app/client/DeploymentSettings.h"
#include "app/interfaces/BundleVersion.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/Registering.h"

#include "services/ExternalSAMLService.h"
#include "services/JsonConverterService.h"
#include "services/KalvorDataChannelService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/LanguageService.h"
#include "services/QuorvelCatalogService.h"
#include "services/QuorvelClientIdProvider.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelFeedbackService.h"
#include "services/QuorvelSessionService.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/QuorvelUserpoolService.h"
#include "services/metrics/AppMetricDimensionsProvider.h"
#include "services/metrics/MetricLogPublisher.h"
#include "services/metrics/MetricService.h"
#include "viewer/TarnikViewerEndpointsProber.h"

#include "protocols/ProtocolAdapterFactory.h"

namespace app {

namespace {

using platform::di::ObjectScope;
using platform::di::Resolver;

} // namespace

// The prober, the client id provider and the data channel service are registered in container
// scope, the rest in graph scope. The scope decides which callers share an instance, so changing
// it for a service that keeps state changes who sees that state.
void ServiceModuleAssembly::assemble(platform::di::Container &container) {
    registerFactory<viewer::IViewerEndpointsProber>(container, [](Resolver &) {
        // The library's probe ends by its own time-out; the prober stops waiting for it on its own clock.
        return std::make_shared<viewer::TarnikViewerEndpointsProber>(
            [](std::vector<protocols::ProtocolProbeEndpoint> endpoints, platform::async::CancellationToken) {
                // The list arrives by value, so it can be moved on without copying the endpoints
                // again.
                return protocols::ProtocolAdapterFactory::probeEndPointsAsync(std::move(endpoints));
            });
    }).inObjectScope(ObjectScope::container);
    registerFactory<services::IQuorvelEndpointParser>(container, [](Resolver &) {
        return std::make_shared<services::QuorvelEndpointParser>();
    }).inObjectScope(ObjectScope::graph);
    // Both the gateway factory and the metric dimensions provider take this one, so its scope
    // decides whether they draw on the same instance.
    registerFactory<services::IQuorvelClientIdProvider>(container, [](Resolver &) {
        return std::make_shared<services::QuorvelClientIdProvider>();
    }).inObjectScope(ObjectScope::container);
    registerFactory<services::ILanguageService>(container, [](Resolver &) {
        return std::make_shared<services::LanguageService>();
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IJsonConverterService>(container, [](Resolver &) {
        return std::make_shared<services::JsonConverterService>();
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IExternalSAMLService>(container, [](Resolver &) {
        return std::make_shared<services::ExternalSAMLService>();
    }).inObjectScope(ObjectScope::graph);
    // The session settings are fetched inside the factory and not captured by assemble().
    // DeploymentSettings::setCurrent() therefore has to run before this interface is resolved, and
    // equally before the catalog, session, feedback and user pool services, which pull it in.
    registerFactory<services::IKalvorPortalApiGatewayFactory>(container, [](Resolver &r) {
        // Separate locals fix the order in which the two are resolved; written as arguments of one
        // call, they would be evaluated in an order the language leaves open.
        auto jsonConverterService = requireDependency<services::IJsonConverterService>(r);
        auto clientIdProvider = requireDependency<services::IQuorvelClientIdProvider>(r);
        return std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::move(jsonConverterService), std::move(clientIdProvider), DeploymentSettings::current()->session());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IQuorvelCatalogService>(container, [](Resolver &r) {
        return std::make_shared<services::QuorvelCatalogService>(
            requireDependency<services::IKalvorPortalApiGatewayFactory>(r));
    }).inObjectScope(ObjectScope::graph);
    // The gateway factory is reached twice from here, directly and through the catalog service, so
    // the scope of its registration decides whether both work with the same instance.
    registerFactory<services::IQuorvelSessionService>(container, [](Resolver &r) {
        auto gatewayFactory = requireDependency<services::IKalvorPortalApiGatewayFactory>(r);
        auto endpointParser = requireDependency<services::IQuorvelEndpointParser>(r);
        auto catalogService = requireDependency<services::IQuorvelCatalogService>(r);
        auto endpointsProber = requireDependency<viewer::IViewerEndpointsProber>(r);
        // The constructor takes the prober before the catalog service.
        return std::make_shared<services::QuorvelSessionService>(
            std::move(gatewayFactory),
            std::move(endpointParser),
            std::move(endpointsProber),
            std::move(catalogService));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IQuorvelFeedbackService>(container, [](Resolver &r) {
        return std::make_shared<services::QuorvelFeedbackService>(
            requireDependency<services::IKalvorPortalApiGatewayFactory>(r));
    }).inObjectScope(ObjectScope::graph);
    // Renewals go to the deployment's identity provider, never to an endpoint the environment names.
    registerFactory<services::IQuorvelUserpoolService>(container, [](Resolver &r) {
        // The gateway factory and the identity provider settings both depend on the current
        // deployment, so this service too can be built only after
        // DeploymentSettings::setCurrent().
        return std::make_shared<services::QuorvelUserpoolService>(
            requireDependency<services::IKalvorPortalApiGatewayFactory>(r),
            DeploymentSettings::current()->identityProvider());
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IQuorvelUserSettingCategoryProvider>(container, [](Resolver &) {
        return std::make_shared<services::QuorvelUserSettingCategoryProvider>();
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IQuorvelSettingsService>(container, [](Resolver &r) {
        auto jsonConverterService = requireDependency<services::IJsonConverterService>(r);
        auto categoryProvider = requireDependency<services::IQuorvelUserSettingCategoryProvider>(r);
        return std::make_shared<services::QuorvelSettingsService>(
            std::move(jsonConverterService), std::move(categoryProvider));
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IKalvorDataChannelService>(container, [](Resolver &) {
        return std::make_shared<services::KalvorDataChannelService>();
    }).inObjectScope(ObjectScope::container);
    // The account id and the bundle version are passed as callables, so they are looked up when
    // the provider calls them and are not fixed at construction. The first callable captures the
    // user context by value and asks it for the account id anew on each call, so a changed account
    // shows up without building the provider again.
    registerFactory<services::ICommonDimensionProvider>(container, [](Resolver &r) {
        auto clientIdProvider = requireDependency<services::IQuorvelClientIdProvider>(r);
        auto currentUserContext = requireDependency<CurrentUserContext>(r);
        return std::make_shared<services::AppMetricDimensionsProvider>(
            std::move(clientIdProvider),
            [currentUserContext] { return currentUserContext->tazuAccountId(); },
            [] { return appBundleVersion(); });
    }).inObjectScope(ObjectScope::graph);
    registerFactory<services::IMetricPublisher>(container, [](Resolver &) {
        return std::make_shared<services::MetricLogPublisher>();
    }).inObjectScope(ObjectScope::graph);
    // Resolving this service pulls in the dimensions provider and through it the client id
    // provider and CurrentUserContext, so a container without a user context cannot supply metrics
    // either.
    registerFactory<services::IMetricService>(container, [](Resolver &r) {
        auto dimensionsProvider = requireDependency<services::ICommonDimensionProvider>(r);
        auto publisher = requireDependency<services::IMetricPublisher>(r);
        return std::make_shared<services::MetricService>(std::move(dimensionsProvider), std::move(publisher));
    }).inObjectScope(ObjectScope::graph);
}

} // namespace app
