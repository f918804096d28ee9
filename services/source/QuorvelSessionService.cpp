#include "services/QuorvelSessionService.h"

#include "services/QuorvelEndpointParserError.h"
#include "services/ServiceError.h"
#include "services/SessionConstants.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UrlExtensions.h"
#include "platform/logging/LogManager.h"

#include <algorithm>
#include <cctype>

namespace services {

namespace {

using platform::async::Task;
using platform::foundation::RegularExpression;
using platform::foundation::Url;
using viewer::ViewerConnectionEndpoint;
using viewer::ViewerProbeEndpoint;

constexpr const char *kSessionServiceName = "QuorvelSessionService";
// Every validation error names this method, whichever operation raised it.
constexpr const char *kValidationMethod = "prepareUserSessionAsync";

ServiceError validation(std::string message) {
    return ServiceError::validation(kSessionServiceName, kValidationMethod, std::move(message));
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Whether |extended| is among the reached probe endpoints (transport, IP version, host without case, port).
bool isReached(const ExtendedMivoEndpointModel &extended, const std::vector<ViewerProbeEndpoint> &reached) {
    ViewerProbeEndpoint own = extended.toViewerProbeEndpoint();
    std::string host = extended.Hostname.value_or("");
    std::uint16_t port = ExtendedMivoEndpointModel::readPort(extended.Port);
    std::string tcpHost = extended.TcpHostname.value_or("");
    std::uint16_t tcpPort = ExtendedMivoEndpointModel::readPort(extended.TcpPort);
    if (own.transport == viewer::ViewerTransportType::WebSocket) {
        if (!platform::foundation::isEmptyOrWhitesapce(tcpHost)) {
            host = tcpHost;
        }
        if (tcpPort != 0) {
            port = tcpPort;
        }
    }
    return std::any_of(reached.begin(), reached.end(), [&](const ViewerProbeEndpoint &probe) {
        return probe.transport == own.transport && probe.ipVersion == own.ipVersion &&
               platform::foundation::equalCaseInsensitive(std::string_view(probe.host), std::string_view(host)) &&
               probe.port == port;
    });
}

} // namespace

QuorvelSessionService::QuorvelSessionService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
    std::shared_ptr<IQuorvelEndpointParser> quorvelEndpointParser,
    std::shared_ptr<viewer::IViewerEndpointsProber> endpointsProber,
    std::shared_ptr<IQuorvelCatalogService> quorvelCatalogService)
    : logger(platform::logging::getLogger()), kalvorPortalGatewayFactory_(std::move(kalvorPortalGatewayFactory)),
      quorvelEndpointParser_(std::move(quorvelEndpointParser)), endpointsProber_(std::move(endpointsProber)),
      quorvelCatalogService_(std::move(quorvelCatalogService)) {}

GatewaySettingsEntity QuorvelSessionService::validatedSettings(
    const std::string &apiEndpoint, const CSRFTokenEntity &csrfToken, const CookiesDict &cookies) {
    if (platform::foundation::isEmptyOrWhitesapce(apiEndpoint)) {
        throw validation("ApiEndpoint is empty");
    }
    if (platform::foundation::isEmptyOrWhitesapce(csrfToken.TokenName)) {
        throw validation("CSRFToken tokenName is empty");
    }
    return GatewaySettingsEntity(apiEndpoint, csrfToken, cookies);
}

Task<PrepareUserSessionResponse> QuorvelSessionService::prepareUserSessionAsync(PrepareUserSessionRequest request) {
    auto gateway = kalvorPortalGatewayFactory_->create(
        GatewaySettingsEntity(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<GetSessionsModel> sessions = co_await gateway->getSessionsAsync();
    GetCatalogResponse catalog = co_await quorvelCatalogService_->getCatalogAsync(
        GetCatalogRequest(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    bool existing = sessions && sessions->sessions && !sessions->sessions->empty();
    if (existing) {
        logger.trace("Existing user sessions:\n " + sessions->description());
    }
    co_return PrepareUserSessionResponse(
        existing, std::move(catalog.catalogs), std::move(catalog.theme), catalog.isSeamlessEnabled);
}

Task<LaunchUserSessionResponse> QuorvelSessionService::launchUserSessionAsync(LaunchUserSessionRequest request) {
    auto gateway = kalvorPortalGatewayFactory_->create(
        validatedSettings(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<UserSessionModel> session =
        co_await gateway->launchUserSessionAsync(request.getIsFleet(), request.getFleetName());
    if (!session) {
        throw validation("Failed to Reserve a Session (launchedUserSession returned null)");
    }
    logger.trace("launchUserSession received session:\n" + session->description());
    std::string sessionId;
    if (session->connectionInformation && session->connectionInformation->sessionId) {
        sessionId = *session->connectionInformation->sessionId;
    }
    if (platform::foundation::isEmptyOrWhitesapce(sessionId)) {
        throw validation("Failed to Reserve a Session (sessionId is empty)");
    }
    std::vector<CatalogModel> catalogs = co_await gateway->getCatalogsAsync();
    bool lifecycleHooks = !catalogs.empty() && catalogs.front().lifecycleHooksEnabled.value_or(false);
    co_return co_await createLaunchUserSessionResponse(
        std::move(*session), lifecycleHooks, request.getApplicationId().value_or(""));
}

Task<DescribeUserSessionResponse> QuorvelSessionService::describeUserSessionAsync(DescribeUserSessionRequest request) {
    auto gateway = kalvorPortalGatewayFactory_->create(
        validatedSettings(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<UserSessionModel> session = co_await gateway->describeUserSessionAsync(request.getUserSessionId());
    if (!session) {
        throw validation("Failed to Describe a Session (describeUserSession returned null)");
    }
    logger.trace("describeUserSession received session:\n" + session->description());
    co_return DescribeUserSessionResponse(std::move(*session));
}

Task<EndUserSessionResponse> QuorvelSessionService::endUserSession(EndUserSessionRequest request) {
    auto gateway = kalvorPortalGatewayFactory_->create(
        validatedSettings(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<EndSessionModel> ended = co_await gateway->endUserSessionAsync();
    if (!ended) {
        throw ServiceError::nilObject(kSessionServiceName, "endUserSession", "endSessionModel");
    }
    co_return EndUserSessionResponse(std::move(*ended));
}

Task<QuorvelStackEntity> QuorvelSessionService::getStackAsync(GetStackRequest request) {
    auto gateway = kalvorPortalGatewayFactory_->create(
        validatedSettings(request.getApiEndpoint(), request.getCSRFToken(), request.getCookiesDict()));
    std::optional<StackModel> stack = co_await gateway->getStackAsync();
    co_return convertToStackEntity(stack);
}

Task<LaunchUserSessionResponse> QuorvelSessionService::createLaunchUserSessionResponse(
    UserSessionModel session, bool isLifecycleHookEnabled, std::string applicationId) {
    bool onDemand = session.capacityType && platform::foundation::equalCaseInsensitive(
                                                std::string_view(*session.capacityType), std::string_view("ON_DEMAND"));
    if (session.instanceStatus &&
        platform::foundation::equalCaseInsensitive(std::string_view(*session.instanceStatus), InstanceStatusCreating)) {
        co_return LaunchUserSessionResponse(true, onDemand, std::move(session), std::move(applicationId));
    }
    std::string webSocketUrl, token, sessionId;
    if (const auto &info = session.connectionInformation) {
        webSocketUrl = info->webSocketUrl.value_or("");
        token = info->mivoConnectionAuthToken.value_or("");
        sessionId = info->sessionId.value_or("");
    }
    std::string quicEndpoint = session.quicEndpoint.value_or("");
    std::string gatewayEndpoint = webSocketUrl + "?" + token;
    std::string quicEndpointText = quicEndpoint + "?" + token;
    bool tcp = platform::foundation::isNullOrWhitespace(session.preferredProtocol) ||
               platform::foundation::isEmptyOrWhitesapce(quicEndpoint) ||
               upper(platform::foundation::trim(std::string_view(*session.preferredProtocol))) == "TCP";
    TransportType transport = tcp ? TransportType::TCP : TransportType::UDP;
    PreSessionData preSessionData;
    preSessionData.transport = transport;
    preSessionData.sessionID = sessionId;
    preSessionData.authToken = token;
    std::vector<ViewerConnectionEndpoint> reachable =
        co_await getReachableConnectionEndpoints(session.extendedMivoEndpoints, sessionId, token);
    try {
        preSessionData = quorvelEndpointParser_->parsePreSessionData(gatewayEndpoint, transport, quicEndpointText);
    } catch (const QuorvelEndpointParserError &e) {
        // The endpoints' queries carry the session's token: the log shows them masked.
        logger.warning(
            "failed to parse gatewayEndpoint in createLaunchUserSessionResponse. Error: " + e.maskedDescription());
        if (reachable.empty()) {
            throw;
        }
    } catch (const platform::foundation::Error &e) {
        logger.warning("failed to parse gatewayEndpoint in createLaunchUserSessionResponse. Error: " + e.description());
        if (reachable.empty()) {
            throw;
        }
    }
    co_return LaunchUserSessionResponse(
        false,
        gatewayEndpoint,
        false,
        false,
        onDemand,
        std::move(applicationId),
        std::nullopt,
        std::nullopt,
        {},
        "",
        isLifecycleHookEnabled,
        std::move(session),
        std::move(preSessionData),
        std::move(reachable));
}

Task<std::vector<ViewerConnectionEndpoint>> QuorvelSessionService::getReachableConnectionEndpoints(
    std::optional<std::vector<ExtendedMivoEndpointModel>> extendedMivoEndpoints,
    std::optional<std::string> fallbackSessionId,
    std::optional<std::string> fallbackAuthtoken) {
    std::vector<ViewerConnectionEndpoint> kept;
    if (!extendedMivoEndpoints || extendedMivoEndpoints->size() < 2) {
        co_return kept;
    }
    std::vector<ViewerProbeEndpoint> probes;
    for (const auto &endpoint : *extendedMivoEndpoints) {
        probes.push_back(endpoint.toViewerProbeEndpoint());
    }
    std::vector<ViewerProbeEndpoint> reached = co_await endpointsProber_->probeMivoEndPointsAsync(std::move(probes));
    if (reached.empty()) {
        co_return kept;
    }
    for (const auto &endpoint : *extendedMivoEndpoints) {
        if (isReached(endpoint, reached)) {
            kept.push_back(endpoint.toViewerConnectionEndpoint(fallbackSessionId, fallbackAuthtoken));
        }
    }
    co_return kept;
}

std::optional<URLType> QuorvelSessionService::getURLType(const Url &url) {
    const std::string &text = url.absoluteString();
    if (isSamlDomain(text)) {
        return URLType::EucSamlStreamingUrl;
    }
    if (text.find("saml2") != std::string::npos) {
        // A SAML URL is loaded with the sign-in's secrets appended: only on the service's own hosts.
        return isValidQuorvelDomain(text) ? URLType::SamlDomain : URLType::InvalidURL;
    }
    return isValidQuorvelDomain(text) ? URLType::ValidURL : URLType::InvalidURL;
}

bool QuorvelSessionService::isValidQuorvelDomain(const std::string &text) {
    logger.debug("[isValidQuorvelDomain] Checking if url is a valid quorvel url");
    if (platform::foundation::isEmptyOrWhitesapce(text)) {
        return false;
    }
    auto url = Url::parse(text);
    if (!url || !url->host() || url->host()->empty()) {
        return false;
    }
    if (url->scheme() != std::optional<std::string>(std::string(SessionConstants::httpsScheme))) {
        return false;
    }
    const std::string host = *url->host();
    if (SessionConstants::supportedNonProdDomains().contains(host)) {
        return true;
    }
    return isValidDomain(host, *SessionConstants::prodDomainRegularExp()) ||
           isValidDomain(host, *SessionConstants::gammaDomainRegularExp());
}

bool QuorvelSessionService::isSamlDomain(const std::string &text) {
    logger.debug("[isSamlDomain] Checking if url is a valid saml url");
    if (platform::foundation::isEmptyOrWhitesapce(text)) {
        return false;
    }
    auto url = Url::parse(text);
    if (!url || !url->host() || url->host()->empty()) {
        return false;
    }
    const std::string host = *url->host();
    return isValidDomain(host, *SessionConstants::EucProdDomainRegularExp()) ||
           isValidDomain(host, *SessionConstants::EucCivoraProdDomainRegularExp()) ||
           isValidDomain(host, *SessionConstants::EUCPreProdDomainRegularExp());
}

bool QuorvelSessionService::isValidDomain(const std::string &host, const RegularExpression &regex) {
    auto match = regex.firstMatch(host);
    if (!match) {
        logger.debug("Found no matches for regex: " + regex.pattern() + " in isValidDomain");
        return false;
    }
    auto group = match->group(host, 1);
    return group && group->find('.') == std::string_view::npos;
}

std::optional<std::string> QuorvelSessionService::decodeBase64Url(const Url &url) {
    logger.debug("Received URL: " + platform::foundation::maskedUrl(url.absoluteString()));
    const std::string &text = url.absoluteString();
    std::string_view last;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        std::string_view piece =
            std::string_view(text).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!piece.empty()) {
            last = piece;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    if (!last.empty()) {
        try {
            return platform::foundation::fromBase64(last);
        } catch (const platform::foundation::Error &) {
        }
    }
    logger.error("Url not decodable, please check your encoding format");
    return std::nullopt;
}

QuorvelStackEntity QuorvelSessionService::convertToStackEntity(const std::optional<StackModel> &model) {
    if (!model || !model->zerna) {
        throw ServiceError::nilObject(kSessionServiceName, "getStackEntity", "stackModel.zerna");
    }
    RegularExpression pattern(R"(zerna:(tazu(?:-[^:]+)?):.*?:(\d+):stack/(.*))");
    const std::string &zerna = *model->zerna;
    auto match = pattern.firstMatch(zerna);
    std::optional<std::string_view> account = match ? match->group(zerna, 2) : std::nullopt;
    std::optional<std::string_view> stack = match ? match->group(zerna, 3) : std::nullopt;
    if (!match || match->numberOfRanges() < 4 || !account || !stack) {
        logger.error("Failed to match stack zerna pattern.");
        throw ServiceError::nilObject(kSessionServiceName, "getStackEntity", "StackModel");
    }
    logger.debug("Successfully parsed the stack name and account id from stack zerna.");
    return QuorvelStackEntity(std::string(*stack), std::string(*account));
}

} // namespace services
