#include "services/KalvorPortalApiGateway.h"

#include "services/KalvorPortalApiError.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/MetricNames.h"
#include "services/metrics/Metrics.h"
#include "services/models/EmptyResponseModel.h"

#include "platform/foundation/UrlComponents.h"

namespace services {

namespace {

using platform::async::Task;
using Methods = ApiGateway::HttpMethods;

// The status a thrown error carries: the answer's for the operations that report it, else -1.
enum class Status { reported, none };

template <class T>
std::optional<T>
payloadOrThrow(const GatewayResponseEntity<T> &entity, const char *methodText, std::string_view target, Status status) {
    if (entity.succeed()) {
        return entity.payload();
    }
    throw KalvorPortalApiError::getFailed(
        methodText,
        std::string(target),
        entity.errorMessage(),
        status == Status::reported ? entity.httpStatusCode() : -1);
}

// Metered under |metric|. The body is a named argument of a plain call: g++ 12 destroys a capturing lambda twice
// when it is a temporary of a co_await expression.
template <class T> Task<T> metered(std::function<Task<T>()> body, std::string_view metric) {
    std::string name(metric);
    co_return co_await Metrics::instrumentAsync<T>(std::move(body), std::move(name), MetricDimensionList{});
}

} // namespace

ApiGateway::Route KalvorPortalApiGateway::launchRoute(bool isFleet, const std::optional<std::string> &fleetName) {
    if (!isFleet) {
        return Route(std::string(IB_SESSION_ROUTE));
    }
    std::string route(FLEET_SESSION_ROUTE);
    std::string segment =
        platform::foundation::percentEncode(fleetName.value_or(""), platform::foundation::UrlComponent::pathSegment);
    route.replace(route.find("%@"), 2, segment);
    return Route(route);
}

ApiGateway::Route KalvorPortalApiGateway::describeRoute(const std::string &sessionId) {
    return Route(
        std::string(SESSION_ROUTE) + "/" +
            platform::foundation::percentEncode(sessionId, platform::foundation::UrlComponent::pathSegment),
        std::string(SESSION_ROUTE) + "/xxx");
}

Task<std::optional<GetSessionsModel>> KalvorPortalApiGateway::getSessionsAsync() {
    return metered<std::optional<GetSessionsModel>>(
        [this]() -> Task<std::optional<GetSessionsModel>> {
            auto entity = co_await makeApiRequestAsync<GetSessionsModel>(std::string(SESSION_ROUTE), Methods::get);
            co_return payloadOrThrow(entity, "getSessions", SESSION_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiGetSessionsMetric);
}

Task<std::optional<StackModel>> KalvorPortalApiGateway::getStackAsync() {
    return metered<std::optional<StackModel>>(
        [this]() -> Task<std::optional<StackModel>> {
            auto entity = co_await makeApiRequestAsync<StackModel>(std::string(STACK_ROUTE), Methods::get);
            co_return payloadOrThrow(entity, "getStack", STACK_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiGetStackMetric);
}

Task<std::optional<ThemeModel>> KalvorPortalApiGateway::getThemeAsync() {
    return metered<std::optional<ThemeModel>>(
        [this]() -> Task<std::optional<ThemeModel>> {
            auto entity = co_await makeApiRequestAsync<ThemeModel>(std::string(THEME_ROUTE), Methods::get);
            co_return payloadOrThrow(entity, "getTheme", THEME_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiGetThemeMetric);
}

Task<std::vector<CatalogModel>> KalvorPortalApiGateway::getCatalogsAsync() {
    return metered<std::vector<CatalogModel>>(
        [this]() -> Task<std::vector<CatalogModel>> {
            auto entity =
                co_await makeApiRequestAsync<std::vector<CatalogModel>>(std::string(CATALOG__ROUTE), Methods::get);
            co_return payloadOrThrow(entity, "getCatalogs", CATALOG__ROUTE, Status::none)
                .value_or(std::vector<CatalogModel>{});
        },
        MetricNames::KalvorPortalApiGetCatalogMetric);
}

Task<std::optional<UserSessionModel>>
KalvorPortalApiGateway::launchUserSessionAsync(bool isFleet, std::optional<std::string> fleetName) {
    return metered<std::optional<UserSessionModel>>(
        [this, isFleet, fleetName]() -> Task<std::optional<UserSessionModel>> {
            Route route = launchRoute(isFleet, fleetName);
            std::string target = route.logText;
            auto entity = co_await makeApiRequestAsync<UserSessionModel>(std::move(route), Methods::get);
            co_return payloadOrThrow(entity, "launchUserSession", target, Status::reported);
        },
        MetricNames::KalvorPortalApiLaunchUserSessionMetric);
}

Task<std::optional<EndSessionModel>> KalvorPortalApiGateway::endUserSessionAsync() {
    return metered<std::optional<EndSessionModel>>(
        [this]() -> Task<std::optional<EndSessionModel>> {
            auto entity = co_await makeApiRequestAsync<EndSessionModel>(std::string(SESSION_ROUTE), Methods::delete_);
            co_return payloadOrThrow(entity, "endUserSessionAsync", SESSION_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiEndSessionMetric);
}

Task<std::optional<UserSessionModel>> KalvorPortalApiGateway::describeUserSessionAsync(std::string sessionId) {
    return metered<std::optional<UserSessionModel>>(
        [this, sessionId]() -> Task<std::optional<UserSessionModel>> {
            auto entity = co_await makeApiRequestAsync<UserSessionModel>(describeRoute(sessionId), Methods::get);
            co_return payloadOrThrow(entity, "describeUserSession", SESSION_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiDescribeUserSessionMetric);
}

Task<std::optional<RegionalSettingResponseModel>>
KalvorPortalApiGateway::setPersistedRegionalSettingsAsync(RegionalSettingsRequest request) {
    return metered<std::optional<RegionalSettingResponseModel>>(
        [this, request]() -> Task<std::optional<RegionalSettingResponseModel>> {
            auto entity = co_await makeApiRequestAsync<RegionalSettingResponseModel>(
                std::string(REGIONAL_SETTINGS_ROUTE), Methods::post, std::optional(request));
            co_return payloadOrThrow(
                entity, "setPersistedRegionalSettingsAsync", REGIONAL_SETTINGS_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiPersistRegionalSettingsMetric);
}

Task<PortalPingResult> KalvorPortalApiGateway::pingAsync(std::map<std::string, std::string> headers) {
    auto failure = std::make_shared<std::optional<std::string>>();
    std::function<Task<void>()> body = [this, headers, failure]() -> Task<void> {
        RequestOptions options;
        options.updateCookies = true;
        options.extraHeaders = headers;
        options.statusDecides = true;
        auto entity = co_await makeApiRequestAsync<EmptyResponseModel>(
            std::string(SPING_ROUTE), Methods::get, std::optional<NoBody>(), options);
        if (!entity.succeed()) {
            *failure = entity.errorMessage();
            throw KalvorPortalApiError::getFailed("ping", std::string(SPING_ROUTE), entity.errorMessage(), -1);
        }
    };
    try {
        co_await metered<void>(std::move(body), MetricNames::KalvorPortalApiPingMetric);
    } catch (...) {
        if (!*failure) {
            *failure = "ping failed";
        }
    }
    co_return *failure ? PortalPingResult{false, *failure} : PortalPingResult{true, std::nullopt};
}

Task<std::optional<GetUserLogonCertificateResult>>
KalvorPortalApiGateway::getCertificate(GetCertificateRequest getCertificateRequest) {
    return metered<std::optional<GetUserLogonCertificateResult>>(
        [this, getCertificateRequest]() -> Task<std::optional<GetUserLogonCertificateResult>> {
            auto entity = co_await makeApiRequestAsync<GetUserLogonCertificateResult>(
                std::string(GET_CERTIFICATE_URL_ROUTE), Methods::post, std::optional(getCertificateRequest));
            co_return payloadOrThrow(entity, "getCertificate", GET_CERTIFICATE_URL_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiGetCertificateMetric);
}

Task<std::optional<GetFeedBackUrlResponseModel>> KalvorPortalApiGateway::getFeedbackUrlAsync() {
    return metered<std::optional<GetFeedBackUrlResponseModel>>(
        [this]() -> Task<std::optional<GetFeedBackUrlResponseModel>> {
            auto entity = co_await makeApiRequestAsync<GetFeedBackUrlResponseModel>(
                std::string(GET_FEEDBACK_URL_ROUTE), Methods::get);
            co_return payloadOrThrow(entity, "getFeedbackUrl", GET_FEEDBACK_URL_ROUTE, Status::none);
        },
        MetricNames::KalvorPortalApiGetFeedbackUrlMetric);
}

Task<std::optional<SendFeedBackModel>> KalvorPortalApiGateway::sendFeedbackAsync(SendFeedbackRequest request) {
    return metered<std::optional<SendFeedBackModel>>(
        [this, request]() -> Task<std::optional<SendFeedBackModel>> {
            auto entity = co_await makeApiRequestAsync<SendFeedBackModel>(
                std::string(SEND_FEEDBACK_ROUTE), Methods::post, std::optional(request));
            co_return payloadOrThrow(entity, "sendFeedbackAsync", SEND_FEEDBACK_ROUTE, Status::reported);
        },
        MetricNames::KalvorPortalApiSendFeedbackMetric);
}

std::shared_ptr<IKalvorPortalApiGateway> KalvorPortalApiGatewayFactory::create(const GatewaySettingsEntity &settings) {
    return std::make_shared<KalvorPortalApiGateway>(
        settings, jsonConverterService_, quorvelClientIdProvider_, session_);
}

} // namespace services
