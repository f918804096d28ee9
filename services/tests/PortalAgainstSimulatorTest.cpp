/*
 * Runs the portal gateway and the session, catalog, userpool and feedback services against an
 * in-process test simulator, then checks both what they return and what the simulator received.
 * Each test scripts the simulator's answers for a method and path, drives a coroutine to its end
 * with syncWait, and reads back the recorded requests. A fixture resets the simulator and builds
 * new services for each test, while one metric publisher is shared by the whole suite. Failures
 * are followed through the layers: the gateway's own error type, the services' wrapped errors, the
 * ping's result object, and the logs.
 */
#include "services/DomainError.h"
#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiError.h"
#include "services/KalvorPortalApiGateway.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelCatalogService.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelFeedbackService.h"
#include "services/QuorvelSessionService.h"
#include "services/QuorvelUserpoolService.h"
#include "services/ServiceError.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"

#include "platform/async/SyncWait.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

namespace servicestest::portalagainstsimulator {

using namespace services;
using platform::async::syncWait;
using platform::async::Task;
using platform::foundation::Value;
using ::testsupport::Simulator;

// Returns constants so that the User-Agent header can be compared as a whole string. The route
// test repeats this text, so the two have to change together.
class FixedClientId final : public IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000001"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000001"; }
};

// Stands in for the metric backend by keeping each datum as one "name=value" string. publish() and
// has() both take the mutex, so metrics may arrive from another thread while a test is looking.
class RecordingPublisher final : public IMetricPublisher {
public:
    void publish(const MetrivoClientTypes::MetricDatum &metric) override {
        std::lock_guard lock(mutex);
        // std::to_string writes a floating-point value with six decimals, so a count of 1 is
        // stored as "KalvorPortalApi.Ping.error=1.000000". Expected strings must use that form. A
        // missing value is stored as -1, which keeps it apart from a real count.
        names.push_back(metric.metricName.value_or("") + "=" + std::to_string(metric.value.value_or(-1)));
    }
    // Looks for an exact match of the whole entry, value included. The list is not cleared between
    // tests, so a match may come from any metric published so far in the suite.
    bool has(const std::string &entry) {
        std::lock_guard lock(mutex);
        return std::find(names.begin(), names.end(), entry) != names.end();
    }
    std::mutex mutex;
    std::vector<std::string> names;
};

// Adds no common dimensions, so the tests depend on metric names and values alone.
class NoDimensions final : public ICommonDimensionProvider {
public:
    MetricDimensionList provide() override { return {}; }
};

// Reaches every endpoint it is asked about whose host is "reached".
class FakeProber final : public viewer::IViewerEndpointsProber {
public:
    // Takes the list by value because a coroutine may outlive the caller's argument; the copy
    // lives in the coroutine frame. Endpoints keep their order, and an empty result means that
    // none was reached. The simulator's host, "localhost", does not match the prefix, so it counts
    // as unreached here.
    Task<std::vector<viewer::ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<viewer::ViewerProbeEndpoint> endpoints) override {
        ++calls;
        std::vector<viewer::ViewerProbeEndpoint> out;
        for (auto &e : endpoints) {
            if (e.host.starts_with("reached")) {
                out.push_back(e);
            }
        }
        co_return out;
    }
    int calls = 0;
};

class Portal : public ::testing::Test {
protected:
    // Runs once for the suite because Metrics is set up globally. The publisher must exist before
    // the bootstrap call, since its pointer is handed to MetricService there.
    static void SetUpTestSuite() {
        publisher = std::make_shared<RecordingPublisher>();
        Metrics::bootstrap(std::make_shared<MetricService>(std::make_shared<NoDimensions>(), publisher));
    }
    void SetUp() override {
        // Starts each test with no requests left from the one before. Several tests assert an
        // exact number of requests, or none at all, and rely on this.
        Simulator::shared().reset();
        platform::net::UrlSessionConfiguration configuration;
        // Gives the session the simulator's CA file so that TLS connections to it can be verified.
        configuration.caFile = Simulator::shared().caFile();
        // A new cookie store per test keeps cookies set by one test's answers from being sent in
        // the next.
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        session = platform::net::UrlSession::create(configuration);
        factory = std::make_shared<KalvorPortalApiGatewayFactory>(
            std::make_shared<JsonConverterService>(), std::make_shared<FixedClientId>(), session);
        // The factory, prober and catalog must be built before the session service, which receives
        // all of them.
        prober = std::make_shared<FakeProber>();
        catalog = std::make_shared<QuorvelCatalogService>(factory);
        service = std::make_shared<QuorvelSessionService>(
            factory, std::make_shared<QuorvelEndpointParser>(), prober, catalog);
    }
    // Builds a gateway directly, bypassing the factory, with a fixed CSRF token. An empty endpoint
    // selects the simulator, so this helper cannot be used to test an empty endpoint; the
    // validation test goes through the session service for that.
    std::shared_ptr<KalvorPortalApiGateway> gateway(std::string endpoint = {}, CookiesDict cookies = {}) {
        return std::make_shared<KalvorPortalApiGateway>(
            GatewaySettingsEntity(
                endpoint.empty() ? Simulator::shared().portalUrl() : endpoint,
                CSRFTokenEntity("x-csrf-token", "csrf-secret-value"),
                std::move(cookies)),
            std::make_shared<JsonConverterService>(),
            std::make_shared<FixedClientId>(),
            session);
    }
    static HttpCookie cookie(std::string name, std::string value) {
        return HttpCookie{std::move(name), std::move(value), "localhost", "/", true, true, {}};
    }

    // Static because the suite-level setup fills it before any fixture object exists.
    static inline std::shared_ptr<RecordingPublisher> publisher;
    std::shared_ptr<platform::net::UrlSession> session;
    std::shared_ptr<KalvorPortalApiGatewayFactory> factory;
    std::shared_ptr<FakeProber> prober;
    std::shared_ptr<QuorvelCatalogService> catalog;
    std::shared_ptr<QuorvelSessionService> service;
};

// Sends every route through one gateway and checks for each the method, the encoded target, the
// common headers and the success metric. A new route can be covered by adding a row to the table.
TEST_F(Portal, SendsEachRouteWithItsHeadersCredentialsAndMetric) {
    Simulator::shared().expectCredentials(
        "x-csrf-token", "csrf-secret-value", platform::foundation::readJson(R"({"sid":"s1"})"));
    auto g = gateway({}, {{"sid", cookie("sid", "s1")}});
    struct Case {
        const char *name;
        // These lambdas are coroutines that capture g by reference. Their captures live in the
        // closure and not in the coroutine frame, so the closure must outlive the task. The cases
        // array ensures that, as it stays alive through syncWait.
        std::function<Task<void>()> call;
        const char *method;
        const char *target;
        const char *metric;
    };
    // The ids with reserved characters show that path segments are percent-encoded: "a b/../c"
    // must arrive as "a%20b%2F..%2Fc", so its slashes cannot lead to another route. With false as
    // first argument the launch goes to the builder route, and the fleet name does not appear in
    // the target.
    const Case cases[] = {
        {"sessions",
         [&]() -> Task<void> { (void)co_await g->getSessionsAsync(); },
         "GET",
         "/api/session",
         "KalvorPortalApi.GetSessions"},
        {"stack",
         [&]() -> Task<void> { (void)co_await g->getStackAsync(); },
         "GET",
         "/api/stack",
         "KalvorPortalApi.GetStack"},
        {"theme",
         [&]() -> Task<void> { (void)co_await g->getThemeAsync(); },
         "GET",
         "/api/stack/theme",
         "KalvorPortalApi.GetTheme"},
        {"catalog",
         [&]() -> Task<void> { (void)co_await g->getCatalogsAsync(); },
         "GET",
         "/api/catalog",
         "KalvorPortalApi.GetCatalog"},
        {"fleet launch",
         [&]() -> Task<void> { (void)co_await g->launchUserSessionAsync(true, "a b/../c"); },
         "GET",
         "/api/fleet/a%20b%2F..%2Fc/session",
         "KalvorPortalApi.LaunchUserSession"},
        {"builder launch",
         [&]() -> Task<void> { (void)co_await g->launchUserSessionAsync(false, "ignored"); },
         "GET",
         "/api/ib/session",
         "KalvorPortalApi.LaunchUserSession"},
        {"describe",
         [&]() -> Task<void> { (void)co_await g->describeUserSessionAsync("id/1?x"); },
         "GET",
         "/api/session/id%2F1%3Fx",
         "KalvorPortalApi.DescribeUserSession"},
        {"end",
         [&]() -> Task<void> { (void)co_await g->endUserSessionAsync(); },
         "DELETE",
         "/api/session",
         "KalvorPortalApi.EndSession"},
        {"regional",
         [&]() -> Task<void> { (void)co_await g->setPersistedRegionalSettingsAsync(RegionalSettingsRequest()); },
         "POST",
         "/api/enduser/regionalSettings",
         "KalvorPortalApi.PersistRegionalSettings"},
        {"feedback url",
         [&]() -> Task<void> { (void)co_await g->getFeedbackUrlAsync(); },
         "GET",
         "/api/session/feedbackUrl",
         "KalvorPortalApi.GetFeedbackUrl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the recorded requests so that each case sees exactly one. The expected
        // credentials are set again right after, so every case is checked against them.
        Simulator::shared().reset();
        Simulator::shared().expectCredentials(
            "x-csrf-token", "csrf-secret-value", platform::foundation::readJson(R"({"sid":"s1"})"));
        EXPECT_NO_THROW(syncWait(c.call()));
        auto requests = Simulator::shared().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(*requests[0].find("method")->ifString(), c.method);
        EXPECT_EQ(*requests[0].find("target")->ifString(), c.target);
        EXPECT_EQ(Simulator::header(requests[0], "Accept"), "application/json");
        EXPECT_EQ(
            Simulator::header(requests[0], "User-Agent"),
            "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000001");
        // All ten cases share one gateway, yet the id has to end in "-0" each time, so the suffix
        // is not a running count of the gateway's calls.
        EXPECT_TRUE(Simulator::header(requests[0], "kalvor-portal-request-id").ends_with("-0"));
        EXPECT_TRUE(publisher->has(std::string(c.metric) + ".success=1.000000")) << c.metric;
    }
}

// Feeds getStackAsync one kind of answer after another and compares the start of the error text.
// An empty body and a 302 without Location count as success. Status codes are worded by class: 404
// is a client error, 500 a server error, and 600, outside both, a plain Http Error.
TEST_F(Portal, TurnsEveryFailedAnswerIntoItsError) {
    auto g = gateway();
    struct Case {
        const char *name;
        const char *answers;
        // Only the beginning is compared, so whatever follows it in the message may change freely.
        const char *wantPrefix; // nullptr: succeeds
    };
    const Case cases[] = {
        {"record", R"([{"json": {"zerna": "z"}}])", nullptr},
        {"empty body", R"([{"empty": true}])", nullptr},
        {"302 without Location", R"([{"status": 302, "empty": true}])", nullptr},
        {"undecodable",
         R"([{"body": "{not json"}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: makeApiRequest(/api/stack) json deserialization "
         "failed"},
        {"html",
         R"([{"body": "<html></html>", "contentType": "text/html"}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: makeApiRequest"},
        {"404",
         R"([{"status": 404}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: Client Error. StatusCode: 404 -> not found"},
        {"500",
         R"([{"status": 500, "body": "oops"}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: Server Error. StatusCode: 500 -> internal server "
         "error\nmakeApiRequest"},
        {"600",
         R"([{"status": 600}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: Http Error. StatusCode: 600"},
        {"cut",
         R"([{"json": {"zerna": "zzzzzzzzzzzzzzzzzzzzzzzzzzz"}, "cut": true}])",
         "KalvorPortalApi getStack for: /api/stack failed. Error: The network connection was lost."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().script("GET", "/api/stack", c.answers);
        try {
            (void)syncWait(g->getStackAsync());
            // Reached only when the call did not throw, so a case that expects an error fails
            // here.
            EXPECT_EQ(c.wantPrefix, nullptr);
        } catch (const KalvorPortalApiError &e) {
            ASSERT_NE(c.wantPrefix, nullptr) << e.description();
            EXPECT_TRUE(e.description().starts_with(c.wantPrefix)) << e.description();
            // getStackAsync leaves the numeric status at -1 even for the 404 and 500 cases, where
            // the code appears only in the text.
            EXPECT_EQ(e.httpStatusCode(), -1);
        }
    }
    // Only launch and send-feedback carry the status; undecodable catalogs are no empty catalog.
    Simulator::shared().script("GET", "/api/ib/session", R"([{"status": 404}])");
    try {
        (void)syncWait(g->launchUserSessionAsync(false, std::nullopt));
        FAIL();
    } catch (const KalvorPortalApiError &e) {
        EXPECT_EQ(e.httpStatusCode(), 404);
        EXPECT_TRUE(e.description().ends_with(", and httpStatusCode: 404.")) << e.description();
    }
    // The body is valid JSON but fleetName is a number instead of a string, so the failure comes
    // from decoding the type and not from parsing.
    Simulator::shared().script("GET", "/api/catalog", R"([{"body": "[{\"fleetName\": 3}]"}])");
    EXPECT_THROW((void)syncWait(g->getCatalogsAsync()), KalvorPortalApiError);
    EXPECT_TRUE(publisher->has("KalvorPortalApi.GetCatalog.error=1.000000"));
}

// Tries a plain http address, text that is no URL, and an https URL with an empty host. Each must
// end in the gateway's error type, and the request list must stay empty, which shows that the
// refusal happens before sending.
TEST_F(Portal, RefusesToSendWhatItCannotSendSafely) {
    Simulator::shared().script("GET", "/api/stack", R"([{"json": {}}])", true);
    for (std::string endpoint :
         {std::string("http://localhost/"), std::string("not a url"), std::string("https:///x")}) {
        SCOPED_TRACE(endpoint);
        EXPECT_THROW((void)syncWait(gateway(endpoint)->getStackAsync()), KalvorPortalApiError);
    }
    EXPECT_TRUE(Simulator::shared().requests().empty());
}

TEST_F(Portal, APostWhoseBodyCannotBeEncodedFailsUnsent) {
    Simulator::shared().script("POST", "/api/enduser/regionalSettings", R"([{"json": {}}])", true);
    RegionalSettingModel setting;
    setting.regionalSettingName = "locale";
    // The bytes 0xff and 0xfe never occur in UTF-8, so this value cannot be written as a JSON
    // string. The scripted answer would let a sent request succeed, which would then reach FAIL
    // below.
    setting.regionalSettingValue = "\xff\xfe not UTF-8";
    try {
        (void)syncWait(gateway()->setPersistedRegionalSettingsAsync(RegionalSettingsRequest({setting})));
        FAIL();
    } catch (const KalvorPortalApiError &e) {
        EXPECT_NE(e.description().find("payload serialization failed"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(Simulator::shared().requests().empty());
    // The error metric is published even though nothing went out, so it counts failed calls and
    // not just failed answers.
    EXPECT_TRUE(publisher->has("KalvorPortalApi.PersistRegionalSettings.error=1.000000"));
}

// A ping reports failure through its result object instead of throwing. It also updates the
// gateway's cookies, but only those the gateway already holds, and does so even when the status is
// an error.
TEST_F(Portal, PingTakesOverHeldCookiesAndReportsItsFailure) {
    auto g = gateway({}, {{"sid", cookie("sid", "old")}});
    // The two answers are used in order: the first ping gets the 500 with cookies, the second gets
    // an HTML page. The second still succeeds, so a ping does not need a JSON body.
    Simulator::shared().script(
        "GET",
        "/api/sping",
        R"([{"status": 500, "setCookies": ["sid=new; Path=/", "other=x; Path=/"]},
                                   {"body": "<html>ok</html>", "contentType": "text/html"}])");
    auto failed = syncWait(g->pingAsync({{"idToken", "token-value"}}));
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(failed.errorMessage->starts_with("Server Error. StatusCode: 500"));
    EXPECT_TRUE(publisher->has("KalvorPortalApi.Ping.error=1.000000"));
    // The gateway started with sid=old. The failed answer offered sid and other: sid is replaced
    // by "new", while other is dropped because it was not held before.
    EXPECT_EQ(g->cookies().at("sid").value, "new");
    EXPECT_EQ(g->cookies().count("other"), 0u);
    auto ok = syncWait(g->pingAsync({}));
    EXPECT_TRUE(ok.success);
    // Index 0 is the first ping, since nothing has reset the request list in between.
    EXPECT_EQ(Simulator::header(Simulator::shared().requests()[0], "idToken"), "token-value");

    Simulator::shared().script("GET", "/api/stack", R"([{"json": {}, "setCookies": ["sid=stack"]}])");
    (void)syncWait(g->getStackAsync());
    // An ordinary call does not take cookies over: the stack answer set sid=stack, yet the value
    // from the ping stays.
    EXPECT_EQ(g->cookies().at("sid").value, "new");

    // Nothing is expected to listen on port 1, so the connection itself fails. That too must come
    // back as an unsuccessful result, not as an exception.
    auto down = gateway("https://localhost:1/");
    auto unreachable = syncWait(down->pingAsync({}));
    EXPECT_FALSE(unreachable.success);
}

// Checks the service one level above the ping: success sends the id token as a header and logs
// nothing, while failure becomes a DomainError and one logged error message.
TEST_F(Portal, UserpoolServiceHandsTheIdTokenOverOnlyAsThePingsHeader) {
    // Starts null and is read through later, so recordingLogger() has to set it by reference.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    QuorvelUserpoolService userpool(
        factory,
        makeIdentityProviderClientFactory({}),
        platform::async::Clock::system(),
        ::testsupport::recordingLogger(log),
        [] { return std::chrono::system_clock::now(); });
    const auto csrf = CSRFTokenEntity("x-csrf-token", "csrf-value");
    // Two answers for two updateCookies calls: the empty success belongs to id-token-1, the 500 to
    // id-token-2.
    Simulator::shared().script("GET", "/api/sping", R"([{"empty": true}, {"status": 500}])");
    syncWait(userpool.updateCookies("id-token-1", Simulator::shared().portalUrl(), csrf, {}));
    auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].find("path")->ifString(), "/api/sping");
    EXPECT_EQ(Simulator::header(requests[0], "idToken"), "id-token-1");
    EXPECT_EQ(Simulator::header(requests[0], "x-csrf-token"), "csrf-value");
    EXPECT_EQ(Simulator::header(requests[0], "cookie"), "") << "the service sets no cookie of its own";
    EXPECT_TRUE(log->lines().empty());

    try {
        syncWait(userpool.updateCookies("id-token-2", Simulator::shared().portalUrl(), csrf, {}));
        FAIL() << "a failed ping passed";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), "UserpoolPingFailed");
        EXPECT_EQ(error.code(), -1);
    }
    EXPECT_TRUE(log->containsPrefix(
        platform::logging::Level::error, "Failed to get encrypted token from Userpool ping: Server Error."));
}

// A failing theme request must not cost the user the catalog. The theme answers 500 and is
// replaced by the default, while the catalogs are still returned.
TEST_F(Portal, CatalogServiceBuildsEntitiesAndFallsBackToTheDefaultTheme) {
    Simulator::shared().script("GET", "/api/stack/theme", R"([{"status": 500}])");
    Simulator::shared().script("GET", "/api/catalog", R"([{"json": [
        {"fleetName": "f1", "desktopViewEnabled": true, "applications": [
            {"name": "a", "displayName": " Word ", "launchDetails": {"executablePath": "C:\\a.exe"}}, {"name": "b", "appId": "id-b"}]},
        {"fleetName": "f2"}]}])");
    auto answer = syncWait(catalog->getCatalogAsync(
        GetCatalogRequest(Simulator::shared().portalUrl(), CSRFTokenEntity("x-csrf-token", "v"), {})));
    ASSERT_EQ(answer.catalogs.size(), 2u);
    const auto &apps = answer.catalogs[0].getApplications();
    // Two applications are listed but three come back, because desktopViewEnabled puts a desktop
    // entry in front of them.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].appId(), "qv2_desktopview");
    // Display names are trimmed, so " Word " becomes "Word". Missing fields fall back to the name:
    // the first application has no appId and gets "a", the second has no displayName and gets "b".
    EXPECT_EQ(apps[1].displayName(), "Word");
    EXPECT_EQ(apps[1].appId(), "a");
    EXPECT_EQ(apps[1].launchPath(), "C:\\a.exe");
    EXPECT_EQ(apps[2].displayName(), "b");
    // A fleet without a display name is numbered by its position counted from one, so index 1
    // gives "Catalog 2".
    EXPECT_EQ(answer.catalogs[1].getDisplayName(), "Catalog 2");
    EXPECT_TRUE(answer.catalogs[1].getApplications().empty());
    EXPECT_EQ(answer.theme, ThemeModel::generateDefaultTheme());
    EXPECT_FALSE(answer.isSeamlessEnabled);
}

// Walks through a whole session using the simulator's built-in answers. The order matters:
// describe needs the session id from the launch, and the QUIC launch is compared with the first
// one.
TEST_F(Portal, SessionServiceRunsPrepareLaunchDescribeAndEnd) {
    CSRFTokenEntity token("x-csrf-token", "v");
    std::string api = Simulator::shared().portalUrl();
    auto prepared = syncWait(service->prepareUserSessionAsync(PrepareUserSessionRequest(api, token, {})));
    EXPECT_FALSE(prepared.existingUserSessions);
    EXPECT_EQ(prepared.catalogEntities.size(), 1u);

    auto launched = syncWait(
        service->launchUserSessionAsync(LaunchUserSessionRequest(api, token, std::nullopt, {}, true, "sim-fleet")));
    EXPECT_FALSE(launched.initSessionPolling);
    // No application was requested, and that is reported as an empty string.
    EXPECT_EQ(launched.applicationId, "");
    EXPECT_EQ(launched.preSessionData.host, "localhost");
    EXPECT_EQ(launched.preSessionData.webUrlPath, "mivo");
    EXPECT_EQ(launched.preSessionData.transport, TransportType::TCP);
    EXPECT_FALSE(launched.preSessionData.sessionID.empty());

    auto described = syncWait(service->describeUserSessionAsync(
        DescribeUserSessionRequest(launched.preSessionData.sessionID, api, token, {})));
    EXPECT_EQ(described.getSessionModel().instanceStatus, "ACTIVE");

    // QUIC offered: the session names the relay's endpoint and prefers UDP; the websocket stays on the portal's port.
    Simulator::shared().offerQuic(true);
    auto overQuic = syncWait(
        service->launchUserSessionAsync(LaunchUserSessionRequest(api, token, std::nullopt, {}, true, "sim-fleet")));
    EXPECT_EQ(overQuic.preSessionData.transport, TransportType::UDP);
    EXPECT_EQ(overQuic.preSessionData.host, "localhost");
    EXPECT_EQ(overQuic.preSessionData.port, Simulator::shared().quicPort());
    EXPECT_EQ(overQuic.preSessionData.webPort, launched.preSessionData.webPort);
    // Turned off again so that the remaining steps run under the same conditions as the first
    // launch.
    Simulator::shared().offerQuic(false);
    auto ended = syncWait(service->endUserSession(EndUserSessionRequest(api, token, {})));
    EXPECT_TRUE(ended.getEndSessionModel().redirectURL);
    auto stack = syncWait(service->getStackAsync(GetStackRequest(api, token, {})));
    EXPECT_EQ(stack.stackName(), "sim-stack");
    EXPECT_EQ(stack.tazuAccountId(), "123456789012");

    Simulator::shared().script(
        "GET", "/api/ib/session", R"([{"json": {"instanceStatus": "creating", "capacityType": "on_demand"}}])");
    // A session without connection information fails before the catalog is read.
    Simulator::shared().reset();
    // ACTIVE status alone is not enough to launch. Without connection information there is no
    // session id, so the service throws, and its text names prepareUserSessionAsync although
    // launch was called.
    Simulator::shared().script("GET", "/api/ib/session", R"([{"json": {"instanceStatus": "ACTIVE"}}])");
    try {
        (void)syncWait(
            service->launchUserSessionAsync(LaunchUserSessionRequest(api, token, "app", {}, false, std::nullopt)));
        FAIL();
    } catch (const ServiceError &e) {
        EXPECT_EQ(
            e.description(),
            "QuorvelSessionService prepareUserSessionAsync had error: Failed to Reserve a Session (sessionId is "
            "empty)");
    }
    // The reset above cleared earlier requests, so the one left is the launch itself. A catalog or
    // theme read would raise the count.
    EXPECT_EQ(Simulator::shared().requests().size(), 1u);
}

// Whitespace counts as empty, for the endpoint as well as for the token name. The third case uses
// a valid endpoint so that the token name is what fails. No case may produce a request.
TEST_F(Portal, SessionServiceValidatesBeforeAnyRequest) {
    struct Case {
        const char *name;
        std::string endpoint;
        std::string tokenName;
        const char *want;
    };
    const Case cases[] = {
        {"empty endpoint", "", "x", "ApiEndpoint is empty"},
        {"blank endpoint", " \n", "x", "ApiEndpoint is empty"},
        {"blank token name", Simulator::shared().portalUrl(), "  ", "CSRFToken tokenName is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSRFTokenEntity token(c.tokenName, "v");
        try {
            (void)syncWait(service->launchUserSessionAsync(
                LaunchUserSessionRequest(c.endpoint, token, std::nullopt, {}, false, std::nullopt)));
            FAIL();
        } catch (const ServiceError &e) {
            EXPECT_EQ(e.detail(), c.want);
            // Launch shares its validation with prepare, so the error carries the name of the
            // prepare method.
            EXPECT_EQ(e.methodName(), "prepareUserSessionAsync");
        }
        EXPECT_THROW((void)syncWait(service->getStackAsync(GetStackRequest(c.endpoint, token, {}))), ServiceError);
    }
    EXPECT_TRUE(Simulator::shared().requests().empty());
}

// Hands out the real gateways and keeps the settings of each.
class RecordingFactory final : public IKalvorPortalApiGatewayFactory {
public:
    explicit RecordingFactory(std::shared_ptr<IKalvorPortalApiGatewayFactory> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<IKalvorPortalApiGateway> create(const GatewaySettingsEntity &settings) override {
        // Stores a copy before delegating, so made has one entry per create() call, in call order,
        // whatever the inner factory does afterwards.
        made.push_back(settings);
        return inner_->create(settings);
    }
    std::vector<GatewaySettingsEntity> made;

private:
    std::shared_ptr<IKalvorPortalApiGatewayFactory> inner_;
};

// Varies only text and rating. The metadata is fixed, and the posting test checks the user id
// "alice" from it after decoding the body.
SendFeedbackRequest feedback(std::string text, std::int32_t rating) {
    return SendFeedbackRequest(
        std::move(text),
        rating,
        FeedbackUserMetaDataModel("Stack", "123456789012", "eu-west-1", std::nullopt, false, "alice", "SAML", false));
}

// Sends two records with different tokens and cookies through one service. If the service kept its
// first gateway, the second request would carry first-token and sid=s1, and made would hold one
// entry instead of two.
TEST_F(Portal, FeedbackServicePostsEachRecordThroughANewGatewayOfItsOwnSettings) {
    auto recording = std::make_shared<RecordingFactory>(factory);
    QuorvelFeedbackService feedbackService(recording);
    // Both an empty JSON object and an empty body must be accepted as a successful answer.
    Simulator::shared().script("POST", "/ctrl/feedback", R"([{"json": {}}, {"empty": true}])");
    syncWait(feedbackService.sendFeedback(
        feedback("Works \"well\" \u00e9", 5),
        Simulator::shared().portalUrl(),
        CSRFTokenEntity("x-csrf-token", "first-token"),
        {{"sid", cookie("sid", "s1")}}));
    syncWait(feedbackService.sendFeedback(
        feedback("Slow", 1),
        Simulator::shared().portalUrl(),
        CSRFTokenEntity("x-csrf-token", "second-token"),
        {{"sid", cookie("sid", "s2")}}));

    ASSERT_EQ(recording->made.size(), 2u);
    EXPECT_EQ(recording->made[0].csrfToken.TokenValue, "first-token");
    EXPECT_EQ(recording->made[1].csrfToken.TokenValue, "second-token");
    auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 2u);
    const char *tokens[] = {"first-token", "second-token"};
    const char *cookies[] = {"sid=s1", "sid=s2"};
    const char *bodies[] = {"Works \"well\" \u00e9", "Slow"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Value &r = requests[i];
        EXPECT_EQ(*r.find("method")->ifString(), "POST");
        EXPECT_EQ(*r.find("path")->ifString(), "/ctrl/feedback");
        EXPECT_EQ(Simulator::header(r, "x-csrf-token"), tokens[i]);
        EXPECT_EQ(Simulator::header(r, "cookie"), cookies[i]);
        // Decodes the posted body back into the request type, so the quotes and the accented
        // letter must survive JSON escaping, without the test depending on field order.
        auto sent = platform::foundation::decodeJson<SendFeedbackRequest>(*r.find("body")->ifString());
        EXPECT_EQ(sent.description, bodies[i]);
        EXPECT_EQ(sent.rating, i == 0 ? 5 : 1);
        EXPECT_EQ(sent.userMetaData.userId, "alice");
    }
}

// Whether the portal answers with an error, sends unreadable JSON or has an endpoint that is
// refused, callers see one ServiceError of the gateway case, with the gateway's text kept as its
// detail.
TEST_F(Portal, FeedbackServiceTurnsEveryPortalFailureIntoOneGatewayError) {
    QuorvelFeedbackService feedbackService(factory);
    struct Case {
        const char *name;
        const char *answers;
        std::string endpoint;
        const char *detailPrefix;
    };
    const Case cases[] = {
        {"server error",
         R"([{"status": 500, "body": "oops"}])",
         Simulator::shared().portalUrl(),
         "KalvorPortalApi sendFeedbackAsync for: /ctrl/feedback failed. Error: Server Error. StatusCode: 500"},
        {"undecodable answer",
         R"([{"body": "{not json"}])",
         Simulator::shared().portalUrl(),
         "KalvorPortalApi sendFeedbackAsync for: /ctrl/feedback failed. Error: makeApiRequest"},
        {"plain http endpoint", "[]", "http://127.0.0.1:9/", "KalvorPortalApi sendFeedbackAsync for: /ctrl/feedback"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().script("POST", "/ctrl/feedback", c.answers);
        try {
            syncWait(
                feedbackService.sendFeedback(feedback("x", 3), c.endpoint, CSRFTokenEntity("x-csrf-token", "t"), {}));
            FAIL() << "no error";
        } catch (const ServiceError &e) {
            EXPECT_EQ(e.errorCase(), ServiceError::Case::gateway);
            EXPECT_EQ(e.serviceName(), "QuorvelFeedbackService");
            EXPECT_EQ(e.methodName(), "sendFeedback");
            EXPECT_TRUE(e.detail().starts_with(c.detailPrefix)) << e.detail();
            EXPECT_EQ(e.description(), "QuorvelFeedbackService had error making API call sendFeedback: " + e.detail());
        }
    }
}

// Captures the log output of a launch, a describe and two URL decodings, then searches every
// message for the CSRF token, the cookie value, the session id and the connection's auth token.
TEST_F(Portal, TraceLogsShowNoCredentialOrSessionSecret) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>();
    platform::logging::LogManager::resetForTesting();
    // The lambda ignores the logger's label, so all loggers created from now on write to the same
    // handler.
    platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });
    // SetUp built the service before the handler was installed. Building it again lets any logger
    // it obtains at construction use the recording handler.
    service =
        std::make_shared<QuorvelSessionService>(factory, std::make_shared<QuorvelEndpointParser>(), prober, catalog);
    Simulator::shared().expectCredentials(
        "x-csrf-token", "csrf-secret-value", platform::foundation::readJson(R"({"sid":"cookie-secret"})"));
    CSRFTokenEntity token("x-csrf-token", "csrf-secret-value");
    CookiesDict cookies{{"sid", cookie("sid", "cookie-secret")}};
    std::string api = Simulator::shared().portalUrl();
    auto launched =
        syncWait(service->launchUserSessionAsync(LaunchUserSessionRequest(api, token, "app", cookies, true, "f")));
    (void)syncWait(service->describeUserSessionAsync(
        DescribeUserSessionRequest(launched.preSessionData.sessionID, api, token, cookies)));
    // The decoded results are dropped on purpose: the calls are made for what they log, once with
    // the custom scheme and once with an https address, both containing the session id.
    for (const std::string &prefix : {std::string("quorvel:start:"), std::string("https://portal.example/start:")}) {
        (void)service->decodeBase64Url(*platform::foundation::Url::parse(prefix + launched.preSessionData.sessionID));
    }
    // value() throws if the token is missing, so the search below cannot quietly skip it.
    std::string token2 = launched.userSession.connectionInformation->mivoConnectionAuthToken.value();
    for (const auto &entry : handler->entries()) {
        for (const std::string &secret :
             {std::string("csrf-secret-value"),
              std::string("cookie-secret"),
              launched.preSessionData.sessionID,
              token2}) {
            // An empty secret would be found at position 0 of every message, so the check fails
            // rather than passes if a session id or token comes back empty.
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
        }
    }
    // Without any captured entry the loop above would check nothing and the test would pass for
    // the wrong reason.
    EXPECT_FALSE(handler->entries().empty());
    // Drops the recording setup so that later tests do not log into this handler.
    platform::logging::LogManager::resetForTesting();
}

} // namespace servicestest::portalagainstsimulator
