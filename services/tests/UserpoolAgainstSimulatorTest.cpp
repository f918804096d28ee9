// The user-pool token service against the simulator's identity provider and portal, over loopback TLS trusted
// through the simulator's CA file.
#include "services/DomainError.h"
#include "services/IdentityProvider.h"
#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelUserpoolService.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"

#include "clientruntime/HTTPClient.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clients/userpool/Errors.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

// The C library's array of "NAME=value" strings. It is declared outside the unnamed namespace
// because inside it the name would mean a different variable.
extern char **environ;

namespace {

using namespace services;
using platform::async::syncWait;
using platform::foundation::Value;
using ::testsupport::Simulator;

class NoDimensions final : public ICommonDimensionProvider {
public:
    MetricDimensionList provide() override { return {}; }
};

// Lets the metered ping run without a metrics backend.
class DroppedMetrics final : public IMetricPublisher {
public:
    void publish(const MetrivoClientTypes::MetricDatum &) override {}
};

class FixedClientId final : public IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000001"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000001"; }
};

// A TCP listener on 127.0.0.1 that accepts nothing by itself: whether anyone connected is asked afterwards.
class Listener {
public:
    Listener() {
        // Non-blocking, so that accept() in wasReached() returns at once when nobody has
        // connected, where a blocking socket would hang the test.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: the port is still 0 at bind(), which lets the system pick a free one,
        // and getsockname() can read the chosen port back only after that. Once listen() has
        // succeeded, the kernel completes connections by itself and keeps them waiting, so a
        // client's attempt leaves a trace although no code here accepts it.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("no listener");
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // The object owns its descriptor, and a copy would close it a second time.
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Whether a connection is waiting (one made and not yet accepted).
    [[nodiscard]] bool wasReached() const {
        // Takes one waiting connection off the queue, so a later call answers only for connections
        // not yet counted.
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection >= 0) {
            ::close(connection);
            return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The identity provider's client, telling when its call has ended.
class ObservedClient final : public IIdentityProviderClient {
public:
    ObservedClient(std::shared_ptr<IIdentityProviderClient> inner, std::shared_ptr<std::promise<bool>> ended)
        : inner_(std::move(inner)), ended_(std::move(ended)) {}
    // Passes the cancellation on to the real client, so that a time-out in the service ends the
    // actual call, and then reports how that call ended.
    platform::async::Task<TokenRenewal>
    initiateAuth(TokenRenewalRequest input, platform::async::CancellationToken cancellation) override {
        platform::async::Task<TokenRenewal> call = inner_->initiateAuth(std::move(input), std::move(cancellation));
        std::optional<TokenRenewal> output;
        try {
            // The result is kept in an optional and any exception is swallowed, so the line that
            // reports the end is reached on both paths.
            output = co_await std::move(call);
        } catch (...) {
        }
        // True means that an answer came, false that the call failed or was cancelled. A promise
        // takes one value only, so this client is good for a single call.
        ended_->set_value(output.has_value());
        // A failed call reaches the caller as an empty renewal. That suits a test whose outcome is
        // decided by the time-out and not by the call's own error.
        co_return output.value_or(TokenRenewal{});
    }

private:
    std::shared_ptr<IIdentityProviderClient> inner_;
    std::shared_ptr<std::promise<bool>> ended_;
};

// An engine that sends nothing: it notes where each request would have gone and fails it.
class RecordingEngine final : public clientruntime::HTTPClient {
public:
    platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>>
    send(std::shared_ptr<clientruntime::HTTPRequest> request) override {
        {
            // The lock covers only the note and is released before the request is failed.
            std::lock_guard lock(mutex);
            destinations.push_back(
                std::string(clientruntime::rawValue(request->destination().scheme())) + "://" + request->host());
        }
        throw std::runtime_error("not sent");
        // Never reached, but it makes the function a coroutine: the exception is then stored in
        // the task and comes out when the caller awaits it, not at the call of send().
        co_return nullptr;
    }
    std::mutex mutex;
    std::vector<std::string> destinations;
};

// The tests share one simulator and the process's environment. Both are put into a known state
// before each test, so these tests must not run at the same time in one process.
class UserpoolAgainstSimulator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The portal's ping is metered.
        Metrics::bootstrap(
            std::make_shared<MetricService>(std::make_shared<NoDimensions>(), std::make_shared<DroppedMetrics>()));
    }
    void SetUp() override {
        // The web-service stack's environment: no TAZU_* variable of the machine, no metadata look-up, a home of
        // the test's own.
        std::vector<std::string> names;
        // Names are collected first and removed in a second loop, because unsetenv() changes the
        // very array that this loop walks through.
        for (char **entry = environ; *entry != nullptr; ++entry) {
            std::string_view variable(*entry);
            if (variable.starts_with("TAZU_")) {
                // An entry such as "TAZU_CONFIG_FILE=/x" gives "TAZU_CONFIG_FILE". It is stored as
                // a string of its own, since the view points into the environment that is about to
                // change.
                names.emplace_back(variable.substr(0, variable.find('=')));
            }
        }
        for (const auto &name : names) {
            ::unsetenv(name.c_str());
        }
        ::setenv("TAZU_HOSTRA_METADATA_DISABLED", "true", 1);
        ::setenv("TAZU_ACCESS_KEY_ID", "AKIDSIMULATOR", 1);
        ::setenv("TAZU_SECRET_ACCESS_KEY", "simulator-secret", 1);
        // Counts of requests compared in the tests start here; without the reset they would
        // include those of earlier tests.
        sim().reset();
        const Value &identityProvider = *sim().ready().find("identityProvider");
        endpoint = *identityProvider.find("endpoint")->ifString();
        region = *identityProvider.find("region")->ifString();
        poolId = *identityProvider.find("userPoolId")->ifString();
        clientId = *identityProvider.find("clientId")->ifString();
    }
    void TearDown() override {
        // The list also names the variables that only the endpoint test sets. Removing them here
        // works even when that test stops at a failed assertion.
        for (const char *name :
             {"TAZU_HOSTRA_METADATA_DISABLED",
              "TAZU_ACCESS_KEY_ID",
              "TAZU_SECRET_ACCESS_KEY",
              "TAZU_ENDPOINT_URL",
              "TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER",
              "TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS",
              "TAZU_CONFIG_FILE"}) {
            ::unsetenv(name);
        }
    }

    static Simulator &sim() { return Simulator::shared(); }

    [[nodiscard]] IdentityProviderSettings simulatorSettings() const { return {endpoint, sim().caFile()}; }

    // Builds the real client factory from the settings. The other overload takes a finished
    // factory, so that a test can wrap the client it makes.
    std::shared_ptr<QuorvelUserpoolService>
    make(IdentityProviderSettings settings, platform::async::Clock &clock = platform::async::Clock::system()) {
        return make(makeIdentityProviderClientFactory(std::move(settings)), clock);
    }
    std::shared_ptr<QuorvelUserpoolService> make(IdentityProviderClientFactory clients, platform::async::Clock &clock) {
        auto gateways = std::make_shared<KalvorPortalApiGatewayFactory>(
            std::make_shared<JsonConverterService>(),
            std::make_shared<FixedClientId>(),
            platform::net::UrlSession::create([] {
                // The session gets the simulator's CA file, without which its TLS certificate
                // would not be accepted, and a cookie storage of its own, so no cookies pass from
                // one service to another.
                platform::net::UrlSessionConfiguration configuration;
                configuration.caFile = sim().caFile();
                configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
                return configuration;
            }()));
        // Two times go in: the clock, which the time-out test moves by hand, and the wall time
        // from the lambda. This call also sets up the log that the tests read, so they may look at
        // it only after a service has been made.
        return std::make_shared<QuorvelUserpoolService>(
            gateways, std::move(clients), clock, ::testsupport::recordingLogger(log), [] {
                return std::chrono::system_clock::now();
            });
    }

    // The pages' user signed in: the pool's tokens for it.
    [[nodiscard]] static Value signIn() { return sim().control("POST", "userpool/issue", Value::emptyObject()); }
    [[nodiscard]] UserPoolInfoEntity infoWith(const std::string &refreshToken) const {
        return UserPoolInfoEntity("sim-user", poolId, clientId, refreshToken);
    }
    // Asks the simulator anew at each call, so a test can poll it or compare counts before and
    // after a step.
    [[nodiscard]] static Value::Array poolRequests() {
        return *sim().control("GET", "userpool/requests", Value()).find("requests")->ifArray();
    }
    [[nodiscard]] static Value pool() { return sim().control("GET", "userpool", Value()); }

    ::testsupport::TempHome home;
    std::string endpoint;
    std::string region;
    std::string poolId;
    std::string clientId;
    std::shared_ptr<::testsupport::RecordingHandler> log;
};

// Gives an empty string when the member is missing or is no string. A check then fails with a
// readable difference instead of following a null pointer, but absent and empty look the same.
std::string text(const Value &object, const char *key) {
    const Value *member = object.find(key);
    return member != nullptr && member->ifString() != nullptr ? *member->ifString() : std::string();
}

TEST_F(UserpoolAgainstSimulator, ARenewalGivesAnIdTokenWhosePingThePortalAccepts) {
    (void)sim().control("POST", "userpool/config", platform::foundation::readJson(R"({"tokenLifetimeSeconds": 900})"));
    const std::string refreshToken = text(signIn(), "RefreshToken");
    auto service = make(simulatorSettings());

    const auto output = syncWait(service->refreshToken(infoWith(refreshToken), region));
    // Each level is optional, and the lines below dereference all of them.
    ASSERT_TRUE(output && output->authenticationResult && output->authenticationResult->idToken);
    const std::string idToken = *output->authenticationResult->idToken;
    // The last token on the pool's list is the newest, so this ties the returned token to this
    // renewal.
    EXPECT_EQ(*pool().find("idTokens")->ifArray()->back().ifString(), idToken);
    // The lifetime configured at the start comes back here. The refresh time checked further down
    // follows from it: (900 - 300) * 1000 = 600000 milliseconds, with 5000 either way for the time
    // that passes while the test runs.
    EXPECT_EQ(output->authenticationResult->expiresIn, 900);
    EXPECT_FALSE(output->authenticationResult->refreshToken) << "the refresh flow gives no new refresh token";

    const auto requests = poolRequests();
    // Exactly one, so the renewal was neither repeated nor preceded by another call to the pool.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Simulator::header(requests[0], "X-Kexo-Target"), "TazuOstrelIdentityProviderService.InitiateAuth");
    EXPECT_EQ(*requests[0].find("status")->ifInteger(), 200);
    const Value &body = *requests[0].find("json");
    EXPECT_EQ(text(body, "AuthFlow"), "REFRESH_TOKEN_AUTH");
    EXPECT_EQ(text(body, "ClientId"), clientId);
    EXPECT_EQ(text(*body.find("AuthParameters"), "REFRESH_TOKEN"), refreshToken);
    // The flow, its parameters and the app client, nothing else (no analytics, client metadata, session or context).
    ASSERT_NE(body.ifObject(), nullptr);
    EXPECT_EQ(body.ifObject()->size(), 3u);
    EXPECT_EQ(body.find("AuthParameters")->ifObject()->size(), 1u);

    // Due five minutes before the 900 s token expires: about 600 s from now.
    EXPECT_NEAR(service->getTokenRefreshTime(idToken), 600000.0, 5000.0);

    // The ping is checked from both sides: the pool says whether the token was accepted, and the
    // portal's own record shows the path and the header that carried it.
    syncWait(service->updateCookies(idToken, sim().portalUrl(), CSRFTokenEntity("x-csrf-token", "csrf"), {}));
    const Value::Array pings = *pool().find("pings")->ifArray();
    ASSERT_EQ(pings.size(), 1u);
    // The pointer is tested first, so an answer without the member fails the comparison and does
    // not crash.
    EXPECT_EQ(pings[0].find("accepted")->ifBool() != nullptr && *pings[0].find("accepted")->ifBool(), true);
    const auto portal = sim().requests();
    ASSERT_FALSE(portal.empty());
    // Only the last request is looked at, so earlier calls to the portal would not matter.
    EXPECT_EQ(text(portal.back(), "path"), "/api/sping");
    EXPECT_EQ(Simulator::header(portal.back(), "idToken"), idToken);
}

// The two halves differ in where they stop: a revoked token reaches the pool and is refused there,
// while a missing one ends the renewal before anything is sent.
TEST_F(UserpoolAgainstSimulator, ARevokedTokenIsNotAuthorizedAndNoTokenIsSentWithoutOne) {
    const std::string refreshToken = text(signIn(), "RefreshToken");
    (void)sim().control(
        "POST", "userpool/revoke", platform::foundation::readJson(R"({"refreshToken": ")" + refreshToken + R"("})"));
    auto service = make(simulatorSettings());
    try {
        (void)syncWait(service->refreshToken(infoWith(refreshToken), region));
        FAIL() << "a revoked token renewed";
    } catch (const clients::userpool::NotAuthorizedException &error) {
        // The client's typed exception arrives with the pool's own message, so callers can tell a
        // refusal from a DomainError raised by the service.
        EXPECT_EQ(error.properties.message, "Refresh Token has been revoked");
    }
    EXPECT_TRUE(
        log->containsPrefix(platform::logging::Level::error, "Failed to refresh token: NotAuthorizedException"));
    // The refusal was not retried. This count is also the base for the second half, where it must
    // stay at 1.
    EXPECT_EQ(poolRequests().size(), 1u);

    UserPoolInfoEntity withoutToken = infoWith("");
    // infoWith("") gives a token that is present but empty. The reset makes it absent, which is
    // the case meant here.
    withoutToken.RefreshToken.reset();
    try {
        (void)syncWait(service->refreshToken(withoutToken, region));
        FAIL() << "renewed without a refresh token";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), "RefreshTokenNilError");
    }
    EXPECT_EQ(poolRequests().size(), 1u) << "nothing more was sent";
}

TEST_F(UserpoolAgainstSimulator, AnAnswerLaterThanSixtySecondsOfTheClockIsATimeOutAndTheCallIsCancelled) {
    const std::string refreshToken = text(signIn(), "RefreshToken");
    // Answered in real time after the test's clock has run out.
    (void)sim().control(
        "POST", "userpool/script", platform::foundation::readJson(R"({"answers": [{"delayMs": 1500}]})"));
    // Stands still until it is advanced, so the sixty seconds cost no real time.
    platform::async::ManualClock clock;
    auto ended = std::make_shared<std::promise<bool>>();
    auto answered = ended->get_future();
    auto service = make(
        [clients = makeIdentityProviderClientFactory(simulatorSettings()),
         ended](const std::string &region) -> std::shared_ptr<IIdentityProviderClient> {
            return std::make_shared<ObservedClient>(clients(region), ended);
        },
        clock);
    std::promise<std::string> outcome;
    // syncWait() blocks its thread until the renewal is over, so it runs on a second one while
    // this thread moves the clock. Each path sets the outcome once: the wait for it below gets a
    // value whatever happens, and no exception leaves the thread's function, which would end the
    // process.
    std::thread renewal([&] {
        try {
            (void)syncWait(service->refreshToken(infoWith(refreshToken), region));
            outcome.set_value("answered");
        } catch (const DomainError &error) {
            outcome.set_value(error.domain());
        } catch (...) {
            outcome.set_value("other failure");
        }
    });
    // The request is in the simulator's hands before the clock moves.
    for (int i = 0; i < 500 && poolRequests().empty(); ++i) {
        // Waits at most 500 * 10 ms, about five seconds, for the request to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(poolRequests().size(), 1u);
    // Exactly sixty seconds is already enough for the time-out. The answer is held back for 1500
    // ms of real time, so the clock wins as long as the steps up to here take less than that.
    clock.advance(std::chrono::seconds(60));
    auto result = outcome.get_future();
    EXPECT_EQ(result.get(), "RefreshTokenTimeout");
    renewal.join();
    EXPECT_TRUE(log->contains(platform::logging::Level::error, "Token refresh timed out after 60 seconds"));
    // A time-out has its own log line and must not be reported as a failed renewal as well.
    EXPECT_FALSE(log->containsPrefix(platform::logging::Level::error, "Failed to refresh token: "));
    // The call was cancelled and had ended, without the answer, before the time-out was reported.
    ASSERT_EQ(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    // False means that the call ended without an answer: it was broken off and did not run on
    // until the delayed answer came.
    EXPECT_FALSE(answered.get());
}

// A refresh token is a credential of the user: it goes to the deployment's identity provider or the region's host,
// never to an endpoint that the environment or a profile of the shared configuration names.
TEST_F(UserpoolAgainstSimulator, EndpointsConfiguredOutsideTheDeploymentGetNothing) {
    // Stands for the endpoint named outside the deployment. Any attempt to send the token there
    // would leave a waiting connection.
    Listener listener;
    ::testsupport::TempFolder folder;
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before a service can read it.
    std::ofstream(folder.path() / "config") << "[default]\nendpoint_url = " << listener.url() << "\n";
    ::setenv("TAZU_CONFIG_FILE", (folder.path() / "config").c_str(), 1);
    ::setenv("TAZU_ENDPOINT_URL", listener.url().c_str(), 1);
    ::setenv("TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER", listener.url().c_str(), 1);
    ::setenv("TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", "false", 1);

    // The settings name the simulator, while the profile and both endpoint variables name the
    // listener. The ignore variable is "false", so it is not what keeps the listener out: the
    // deployment's endpoint has to win by itself.
    auto service = make(simulatorSettings());
    const auto output = syncWait(service->refreshToken(infoWith(text(signIn(), "RefreshToken")), region));
    EXPECT_TRUE(output && output->authenticationResult && output->authenticationResult->idToken);
    EXPECT_EQ(poolRequests().size(), 1u);
    EXPECT_FALSE(listener.wasReached());

    // A plain-http identity provider is refused before anything is sent.
    auto refusing = make({listener.url(), sim().caFile()});
    // The listener's URL starts with http, and the error must come from checking that URL, not
    // from a failed connection; the listener is asked again right after.
    EXPECT_THROW(
        (void)syncWait(refusing->refreshToken(infoWith(text(signIn(), "RefreshToken")), region)),
        IdentityProviderEndpointError);
    EXPECT_FALSE(listener.wasReached());
    // Still the one renewal from above: the sign-ins go through the simulator's control calls and
    // are not counted as pool requests.
    EXPECT_EQ(poolRequests().size(), 1u);

    // Without the deployment's endpoint the renewal is for the region's own host.
    auto engine = std::make_shared<RecordingEngine>();
    // No endpoint and no CA file are given, so the host must come from the region passed with the
    // call. The gateway factory is null because this service only renews and never pings the
    // portal.
    QuorvelUserpoolService regional(
        nullptr,
        makeIdentityProviderClientFactory({std::nullopt, std::nullopt}, engine),
        platform::async::Clock::system(),
        ::testsupport::recordingLogger(log),
        [] { return std::chrono::system_clock::now(); });
    // The engine fails whatever it is given, so an exception is certain and its type is of no
    // interest; what counts is where the request was headed.
    EXPECT_ANY_THROW((void)syncWait(regional.refreshToken(infoWith("refresh"), "eu-west-1")));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(engine->destinations.empty());
    // A failed request may be sent again, so each attempt is checked, not just the first.
    for (const auto &destination : engine->destinations) {
        EXPECT_EQ(destination, "https://ostrel-idp.eu-west-1.tazucloud.com");
    }
    // The endpoint variables are still set here, so they must not replace the region's host
    // either.
    EXPECT_FALSE(listener.wasReached());
}

// Two recorders are searched: one receives what goes through the process-wide logging system, the
// other what the service writes to the logger it was given.
TEST_F(UserpoolAgainstSimulator, ATraceLogOfARenewalAndItsPingHoldsNoToken) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>();
    // The reset and the new handler come before the service is made, so that loggers created from
    // then on use it. The factory returns the same handler whatever name it is called with, which
    // gathers their entries in one place.
    platform::logging::LogManager::resetForTesting();
    platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });
    const Value tokens = signIn();
    const std::string refreshToken = text(tokens, "RefreshToken");
    auto service = make(simulatorSettings());
    const auto output = syncWait(service->refreshToken(infoWith(refreshToken), region));
    // value() throws if a level is missing, which fails the test at this point and not later with
    // an empty token, which every text would contain.
    const std::string idToken = output.value().authenticationResult.value().idToken.value();
    syncWait(service->updateCookies(idToken, sim().portalUrl(), CSRFTokenEntity("x-csrf-token", "csrf"), {}));
    const std::string accessToken = output->authenticationResult->accessToken.value_or("no access token");
    // The token texts and the parts of them that identify the user and the signature.
    std::vector<std::string> secrets{refreshToken, idToken, accessToken};
    for (const std::string &token : {idToken, accessToken}) {
        // Takes the part after the last dot, so "a.b.sig" gives "sig" and a log line that holds
        // just the signature is caught too. Without a dot rfind() returns npos, npos + 1 wraps to
        // 0, and the whole text is used, as with the replacement for a missing access token.
        secrets.push_back(token.substr(token.rfind('.') + 1));
    }
    std::size_t lines = 0;
    for (const auto &entries : {handler->entries(), log->entries()}) {
        for (const auto &entry : entries) {
            ++lines;
            for (const auto &secret : secrets) {
                EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
            }
        }
    }
    // With no entries the loops above would have checked nothing, so at least one line must have
    // been recorded.
    EXPECT_GT(lines, 0u);
    // The logging set-up belongs to the whole process. It is undone here so that later tests do
    // not write to this test's handler.
    platform::logging::LogManager::resetForTesting();
    platform::logging::LoggingSystem::resetForTesting();
}

} // namespace
