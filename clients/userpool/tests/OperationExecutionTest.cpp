// One call of an operation through the client, case by case, over the in-process engine: the context each call
// builds, the request it sends, the order of the interceptors, its metric attributes, the endpoint it fixes, the
// errors it throws and what its logging writes.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/Probes.h"
#include "support/RecordingTelemetry.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

#include "platform/async/CancellationError.h"
#include "platform/async/CancellationToken.h"
#include "platform/async/Continuation.h"
#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <any>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace clients::userpool::executiontest {
namespace {

using namespace clients::userpool::testing;
using Settings = OstrelIdentityProviderClientConfiguration::Settings;
using Home = runtimekit::testsupport::CleanEnvironment;
namespace types = OstrelIdentityProviderClientTypes;

// InitiateAuth as a signed operation would record: the same input, output and functions.
struct SignedInitiateAuth : InitiateAuthOperation {
    static constexpr std::string_view name = "AdminInitiateAuth";
    static constexpr std::string_view methodName = "adminInitiateAuth";
    static constexpr std::string_view target = "TazuOstrelIdentityProviderService.AdminInitiateAuth";
    static constexpr clients::runners::OperationAuth auth = clients::runners::OperationAuth::sigv4;
};

const InitiateAuthInput kRenewal{
    .authFlow = types::AuthFlowType::refreshTokenAuth,
    .authParameters = {{{"REFRESH_TOKEN", "rt-secret-4f1a"}}},
    .clientId = "app-client-1"};
const std::string kRenewalBody =
    R"({"AuthFlow": "REFRESH_TOKEN_AUTH", "AuthParameters": {"REFRESH_TOKEN": "rt-secret-4f1a"}, "ClientId": "app-client-1"})";
const std::string kTokens =
    R"({"AuthenticationResult": {"IdToken": "id-secret-77", "AccessToken": "access-secret-88", "ExpiresIn": 3600}})";

// What one case left behind.
struct CallRecord {
    std::vector<SentRequest> sent;
    std::exception_ptr error;
    std::optional<InitiateAuthOutput> output;
    std::shared_ptr<Journal> journal;
    std::shared_ptr<LogRecordingTelemetry> logs;
    std::shared_ptr<::testsupport::RecordingTelemetry> metrics;
};

struct Case {
    const char *name;
    std::vector<ScriptedAnswer> script = {};
    std::function<void(Settings &)> settings = [](Settings &) {};
    // On the configuration once it is made.
    std::function<void(OstrelIdentityProviderClientConfiguration &)> configure =
        [](OstrelIdentityProviderClientConfiguration &) {};
    std::function<void()> environment = [] {};
    bool signedOperation = false;
    int calls = 1;
    std::function<void(const CallRecord &)> check;
};

template <typename E> void expectError(const CallRecord &record, const std::function<void(const E &)> &check) {
    ASSERT_TRUE(record.error) << "no error";
    try {
        std::rethrow_exception(record.error);
    } catch (const E &error) {
        check(error);
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another error: " << typeid(other).name();
    }
}

std::optional<std::string> header(const SentRequest &sent, const char *name) {
    return sent.request->headers().value(name);
}

bool isInvocationId(const std::string &id) {
    return std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
}

CallRecord runCase(const Case &c) {
    CallRecord record;
    record.journal = std::make_shared<Journal>();
    record.logs = std::make_shared<LogRecordingTelemetry>();
    record.metrics = std::make_shared<::testsupport::RecordingTelemetry>();
    c.environment();
    auto engine = std::make_shared<FakeEngine>(c.script);
    Settings settings = settingsOver(engine);
    settings.interceptorProviders = {{std::make_shared<ProbeProvider>("general", record.journal)}};
    settings.httpInterceptorProviders = {{std::make_shared<HttpProbeProvider>("http", record.journal)}};
    settings.telemetryProvider = record.logs;
    c.settings(settings);
    if (settings.telemetryProvider == nullptr) {
        settings.telemetryProvider = record.metrics;
    }
    const std::shared_ptr<OstrelIdentityProviderClientConfiguration> config =
        OstrelIdentityProviderClientConfiguration::make(std::move(settings));
    c.configure(*config);
    const OstrelIdentityProviderClient client(config);
    for (int i = 0; i < c.calls; ++i) {
        try {
            record.output = c.signedOperation ? platform::async::syncWait(client.run<SignedInitiateAuth>(kRenewal))
                                              : platform::async::syncWait(client.initiateAuth(kRenewal));
        } catch (...) {
            record.error = std::current_exception();
        }
    }
    record.sent = engine->sent();
    return record;
}

// An interceptor that stores |input| before serialisation and |output| before completion, where each is set.
class Replacer final : public clientruntime::ErasedInterceptor {
public:
    using Request = clientruntime::HTTPRequest;
    using Response = clientruntime::HTTPResponse;

    Replacer(std::optional<std::any> input, std::optional<std::any> output)
        : input_(std::move(input)), output_(std::move(output)) {}

    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<clientruntime::MutableInput<std::any, std::any, Request, Response>> context) override {
        if (input_) {
            context->updateInput(*input_);
        }
        co_return;
    }
    platform::async::Task<void> modifyBeforeCompletion(
        std::shared_ptr<clientruntime::MutableOutputFinalization<std::any, std::any, Request, Response>> context)
        override {
        if (output_) {
            context->updateOutput(*output_);
        }
        co_return;
    }

private:
    std::optional<std::any> input_;
    std::optional<std::any> output_;
};

class ReplacerProvider final : public clientruntime::InterceptorProvider {
public:
    ReplacerProvider(std::optional<std::any> input, std::optional<std::any> output)
        : input_(std::move(input)), output_(std::move(output)) {}
    std::shared_ptr<clientruntime::ErasedInterceptor> create() override {
        return std::make_shared<Replacer>(input_, output_);
    }

private:
    std::optional<std::any> input_;
    std::optional<std::any> output_;
};

std::function<void(Settings &)> replacing(std::optional<std::any> input, std::optional<std::any> output) {
    return [input, output](Settings &s) {
        s.interceptorProviders->push_back(std::make_shared<ReplacerProvider>(input, output));
    };
}

void expectInvalidValue(const CallRecord &record, const std::string &message) {
    expectError<clientruntime::ClientError>(
        record, [&](const clientruntime::ClientError &e) { EXPECT_EQ(e.message(), message); });
}

const Case kCases[] = {
    {.name = "the renewal: unsigned, its context without signing name or region though a signing region is set",
     .script = {{200, kTokens, {}}},
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.journal->contexts.size(), 2u); // the general and the HTTP probe
             const clientruntime::Context &context = *record.journal->contexts[0];
             EXPECT_EQ(clientruntime::getOperation(context), "initiateAuth");
             EXPECT_EQ(clientruntime::getServiceName(context), "Ostrel Identity Provider");
             EXPECT_EQ(clientruntime::getRegion(context), "us-east-1");
             EXPECT_EQ(clientruntime::partitionID(context), "OstrelIdentityProviderClient - us-east-1");
             EXPECT_EQ(clientruntime::signingName(context), std::nullopt);
             EXPECT_EQ(clientruntime::signingRegion(context), std::nullopt);
             // The three identity resolvers are registered all the same.
             const std::optional<clientruntime::Attributes> resolvers = clientruntime::getIdentityResolvers(context);
             ASSERT_TRUE(resolvers);
             EXPECT_EQ(resolvers->size(), 3u);
             EXPECT_FALSE(clientruntime::hasUnsignedPayloadTrait(context));
             EXPECT_EQ(clientruntime::method(context), clientruntime::HTTPMethodType::post);
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_EQ(header(record.sent[0], "Authorization"), std::nullopt);
             ASSERT_TRUE(record.output && record.output->authenticationResult);
             EXPECT_EQ(record.output->authenticationResult->accessToken, "access-secret-88");
         }},
    {.name = "a signed operation: signing name and region in its context, and a signature",
     .script = {{200, kTokens, {}}},
     .signedOperation = true,
     .check =
         [](const CallRecord &record) {
             ASSERT_FALSE(record.journal->contexts.empty());
             const clientruntime::Context &context = *record.journal->contexts[0];
             EXPECT_EQ(clientruntime::getOperation(context), "adminInitiateAuth");
             EXPECT_EQ(clientruntime::signingName(context), "ostrel-idp");
             EXPECT_EQ(clientruntime::signingRegion(context), "us-east-1");
             ASSERT_EQ(record.sent.size(), 1u);
             const auto authorization = header(record.sent[0], "Authorization").value_or("");
             EXPECT_NE(authorization.find("/us-east-1/ostrel-idp/tazu4_request"), std::string::npos) << authorization;
         }},
    {.name = "a signed operation without a signing region: the name alone",
     .script = {{200, kTokens, {}}},
     .settings = [](Settings &s) { s.signingRegion.reset(); },
     .signedOperation = true,
     .check =
         [](const CallRecord &record) {
             ASSERT_FALSE(record.journal->contexts.empty());
             const clientruntime::Context &context = *record.journal->contexts[0];
             EXPECT_EQ(clientruntime::signingName(context), "ostrel-idp");
             EXPECT_EQ(clientruntime::signingRegion(context), std::nullopt);
         }},
    {.name = "no region: an empty partition id, no region, and the renewal still passes auth-scheme selection",
     .script = {{200, kTokens, {}}},
     .settings =
         [](Settings &s) {
             s.region.reset();
             s.endpoint = "https://idp.example.test";
         },
     .check =
         [](const CallRecord &record) {
             ASSERT_FALSE(record.journal->contexts.empty());
             const clientruntime::Context &context = *record.journal->contexts[0];
             EXPECT_EQ(clientruntime::partitionID(context), "OstrelIdentityProviderClient - ");
             EXPECT_EQ(clientruntime::getRegion(context), std::nullopt);
             EXPECT_FALSE(record.error);
             EXPECT_EQ(record.sent.size(), 1u);
         }},
    {.name = "no region, a signed operation: the resolver's error, nothing sent",
     .settings =
         [](Settings &s) {
             s.region.reset();
             s.endpoint = "https://idp.example.test";
         },
     .signedOperation = true,
     .check =
         [](const CallRecord &record) {
             expectError<clientruntime::ClientError>(record, [](const clientruntime::ClientError &e) {
                 EXPECT_EQ(e.errorCase(), clientruntime::ClientError::Case::authError);
                 EXPECT_EQ(e.message(), "Missing region in auth scheme parameters for SigV4 auth scheme.");
             });
             EXPECT_TRUE(record.sent.empty());
         }},
    {.name = "no scheme list: the context holds an empty one; the socket time-out is the HTTP settings'",
     .script = {{200, kTokens, {}}},
     .configure =
         [](OstrelIdentityProviderClientConfiguration &c) {
             c.setAuthSchemes(std::nullopt);
             c.httpClientConfiguration()->setSocketTimeout(12.5);
         },
     .check =
         [](const CallRecord &record) {
             ASSERT_FALSE(record.journal->contexts.empty());
             const clientruntime::Context &context = *record.journal->contexts[0];
             const std::optional<clientruntime::Attributes> schemes = clientruntime::getAuthSchemes(context);
             ASSERT_TRUE(schemes);
             EXPECT_EQ(schemes->size(), 0u);
             EXPECT_EQ(clientruntime::socketTimeout(context), 12.5);
             EXPECT_FALSE(record.error) << "the renewal needs no scheme";
         }},
    {.name = "the request: POST to / of the resolved host, target, content type, length and the renewal's body",
     .script = {{200, kTokens, {}}},
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 1u);
             const SentRequest &sent = record.sent[0];
             EXPECT_EQ(sent.request->method(), clientruntime::HTTPMethodType::post);
             EXPECT_EQ(sent.request->destination().scheme(), clientruntime::URIScheme::https);
             EXPECT_EQ(sent.request->destination().host(), "ostrel-idp.us-east-1.tazucloud.com");
             EXPECT_EQ(sent.request->destination().path(), "/");
             EXPECT_EQ(header(sent, "X-Kexo-Target"), "TazuOstrelIdentityProviderService.InitiateAuth");
             EXPECT_EQ(header(sent, "Content-Type"), "application/x-kexo-json-1.1");
             EXPECT_EQ(header(sent, "Content-Length"), std::to_string(sent.body.size()));
             EXPECT_TRUE(sameJSON(bytes(sent.body), kRenewalBody));
             EXPECT_NE(header(sent, "User-Agent"), std::nullopt);
         }},
    {.name = "a retried 503: one lower-case invocation id on both attempts, attempt=1; max=2 on the first",
     .script = {{503, R"({"__type": "ServiceUnavailable"})", {}}, {200, kTokens, {}}},
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 2u);
             const std::string id = header(record.sent[0], "kexo-sdk-invocation-id").value_or("");
             EXPECT_TRUE(isInvocationId(id)) << id;
             EXPECT_EQ(header(record.sent[1], "kexo-sdk-invocation-id"), id);
             EXPECT_EQ(header(record.sent[0], "kexo-sdk-request"), "attempt=1; max=2");
             const std::string second = header(record.sent[1], "kexo-sdk-request").value_or("");
             EXPECT_NE(second.find("attempt=2; max=2"), std::string::npos) << second;
             EXPECT_FALSE(record.error);
         }},
    {.name = "two calls: two invocation ids, two interceptors from each provider",
     .script = {{200, kTokens, {}}},
     .calls = 2,
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 2u);
             EXPECT_NE(
                 header(record.sent[0], "kexo-sdk-invocation-id"), header(record.sent[1], "kexo-sdk-invocation-id"));
             EXPECT_EQ(record.journal->interceptorsMade, 2);
         }},
    {.name = "the providers' interceptors see every hook first, the general ones before the HTTP ones",
     .script = {{200, kTokens, {}}},
     .check =
         [](const CallRecord &record) {
             const std::vector<std::string> want = {
                 "general readBeforeExecution",
                 "http readBeforeExecution",
                 "general modifyBeforeSerialization",
                 "http modifyBeforeSerialization",
                 // before the target, content-type and invocation-id steps of the same hook
                 "general modifyBeforeRetryLoop",
                 "http modifyBeforeRetryLoop",
                 // before the user-agent step; the others have record
                 "general modifyBeforeTransmit +X-Kexo-Target +Content-Type +kexo-sdk-invocation-id",
                 "http modifyBeforeTransmit +X-Kexo-Target +Content-Type +kexo-sdk-invocation-id",
             };
             EXPECT_EQ(record.journal->copy(), want);
         }},
    {.name = "metric attributes: exactly rpc.service and rpc.method",
     .script = {{200, kTokens, {}}},
     .settings = [](Settings &s) { s.telemetryProvider = nullptr; },
     .check =
         [](const CallRecord &record) {
             const auto values = record.metrics->valuesOf("wrenfold.client.duration");
             ASSERT_FALSE(values.empty());
             const auto &attributes = values[0].attributes;
             ASSERT_TRUE(attributes);
             EXPECT_EQ(::testsupport::attributeText(attributes, "rpc.service"), "OstrelIdentityProvider");
             EXPECT_EQ(::testsupport::attributeText(attributes, "rpc.method"), "InitiateAuth");
             EXPECT_EQ(attributes->size(), 2u);
             const auto spans = record.metrics->spans();
             ASSERT_FALSE(spans.empty());
             EXPECT_EQ(spans[0].name, "OstrelIdentityProvider.InitiateAuth");
         }},
    {.name = "an endpoint in the configuration: the lookup is not made, the request goes there",
     .script = {{200, kTokens, {}}},
     .settings = [](Settings &s) { s.endpoint = "https://idp.example.test:8443"; },
     .environment =
         [] {
             // A lookup would fail on this file, and a variable would point elsewhere.
             Home::writeHomeFile(".tazu/config", "[default]\nservices = absent\n");
             ::setenv("TAZU_ENDPOINT_URL", "http://127.0.0.1:9", 1);
         },
     .check =
         [](const CallRecord &record) {
             EXPECT_FALSE(record.error);
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_EQ(record.sent[0].request->destination().host(), "idp.example.test");
             EXPECT_EQ(record.sent[0].request->destination().port(), 8443);
         }},
    {.name = "a failing configured-endpoint lookup: its error, no request, no hook",
     .environment = [] { Home::writeHomeFile(".tazu/config", "[default]\nservices = absent\n"); },
     .check =
         [](const CallRecord &record) {
             expectError<clientruntime::ClientError>(record, [](const clientruntime::ClientError &e) {
                 EXPECT_EQ(e.message(), "The [services absent] section doesn't exist!");
             });
             EXPECT_TRUE(record.sent.empty());
             EXPECT_TRUE(record.journal->copy().empty());
         }},
    {.name = "a configured endpoint URL is followed by default",
     .script = {{200, kTokens, {}}},
     .environment = [] { ::setenv("TAZU_ENDPOINT_URL", "https://configured.example.test", 1); },
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_EQ(record.sent[0].request->destination().host(), "configured.example.test");
         }},
    {.name = "ignoreConfiguredEndpointURLs: no variable, service form or profile endpoint is followed",
     .script = {{200, kTokens, {}}},
     .settings = [](Settings &s) { s.ignoreConfiguredEndpointURLs = true; },
     .environment =
         [] {
             ::setenv("TAZU_ENDPOINT_URL", "http://127.0.0.1:9", 1);
             ::setenv("TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER", "http://127.0.0.1:10", 1);
             Home::writeHomeFile(".tazu/config", "[default]\nendpoint_url = http://127.0.0.1:11\n");
         },
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_EQ(record.sent[0].request->destination().host(), "ostrel-idp.us-east-1.tazucloud.com");
             EXPECT_EQ(record.sent[0].request->destination().scheme(), clientruntime::URIScheme::https);
         }},
    {.name = "a code that InitiateAuth does not list: UnknownTazuHTTPServiceError carrying it",
     .script = {{400, R"({"__type": "UsernameExistsException", "Message": "taken"})", {}}},
     .check =
         [](const CallRecord &record) {
             expectError<sdkruntime::UnknownTazuHTTPServiceError>(
                 record, [](const sdkruntime::UnknownTazuHTTPServiceError &e) {
                     EXPECT_EQ(e.typeName(), "UsernameExistsException");
                     EXPECT_EQ(e.message(), "taken");
                 });
             EXPECT_EQ(record.sent.size(), 1u) << "a client error is not retried";
         }},
    {.name = "a listed code: the modeled error",
     .script = {{400, R"({"__type": "NotAuthorizedException", "Message": "Refresh Token has been revoked"})", {}}},
     .check =
         [](const CallRecord &record) {
             expectError<NotAuthorizedException>(record, [](const NotAuthorizedException &e) {
                 EXPECT_EQ(e.message(), "Refresh Token has been revoked");
             });
         }},
    {.name = "an error body without a code: BaseErrorDecodeError.missingRequiredData",
     .script = {{400, "{}", {}}},
     .check =
         [](const CallRecord &record) {
             expectError<clientruntime::BaseErrorDecodeError>(record, [](const clientruntime::BaseErrorDecodeError &e) {
                 EXPECT_EQ(e.errorCase(), clientruntime::BaseErrorDecodeError::Case::missingRequiredData);
             });
         }},
    {.name = "bodies logged as byte counts, never as text",
     .script = {{200, kTokens, {}}},
     .settings = [](Settings &s) { s.clientLogMode = clientruntime::ClientLogMode::requestAndResponseWithBody; },
     .check =
         [](const CallRecord &record) {
             const std::vector<std::string> lines = record.logs->lines();
             std::string all;
             for (const std::string &line : lines) {
                 all += line + "\n";
             }
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_NE(all.find(std::to_string(record.sent[0].body.size()) + " bytes"), std::string::npos) << all;
             EXPECT_NE(all.find(std::to_string(kTokens.size()) + " bytes"), std::string::npos) << all;
             for (const char *secret : {"rt-secret-4f1a", "id-secret-77", "access-secret-88"}) {
                 EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
             }
         }},
    {.name = "an interceptor's input of the operation's type is the one written",
     .script = {{200, kTokens, {}}},
     .settings = replacing(
         InitiateAuthInput{.authFlow = types::AuthFlowType::refreshTokenAuth, .clientId = "app-client-2"},
         std::nullopt),
     .check =
         [](const CallRecord &record) {
             ASSERT_EQ(record.sent.size(), 1u);
             EXPECT_TRUE(sameJSON(
                 bytes(record.sent[0].body), R"({"AuthFlow": "REFRESH_TOKEN_AUTH", "ClientId": "app-client-2"})"));
         }},
    {.name = "an interceptor's input of another type fails the call before anything is sent",
     .script = {{200, kTokens, {}}},
     .settings = replacing(std::string("not an input"), std::nullopt),
     .check =
         [](const CallRecord &record) {
             expectInvalidValue(record, "An interceptor stored an input of another type than the operation's");
             EXPECT_TRUE(record.sent.empty());
         }},
    {.name = "an interceptor's output of the operation's type is the caller's",
     .script = {{200, kTokens, {}}},
     .settings = replacing(std::nullopt, InitiateAuthOutput{.session = "replaced"}),
     .check =
         [](const CallRecord &record) {
             ASSERT_TRUE(record.output) << "no output";
             EXPECT_EQ(record.output->session, "replaced");
             EXPECT_FALSE(record.output->authenticationResult);
         }},
    {.name = "an interceptor's output of another type fails the call",
     .script = {{200, kTokens, {}}},
     .settings = replacing(std::nullopt, 42),
     .check =
         [](const CallRecord &record) {
             EXPECT_FALSE(record.output);
             expectInvalidValue(record, "An interceptor stored an output of another type than the operation's");
         }},
};

TEST(OperationExecution, Cases) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Home::clean();
        const CallRecord record = runCase(c);
        c.check(record);
    }
}

TEST(OperationExecution, TheLoggerIsTheClientsWhateverTelemetryIsGiven) {
    auto telemetry = std::make_shared<LogRecordingTelemetry>();
    Settings settings = settingsOver(std::make_shared<FakeEngine>());
    settings.telemetryProvider = telemetry;
    const auto config = OstrelIdentityProviderClientConfiguration::make(std::move(settings));
    EXPECT_EQ(config->logger()->name(), "OstrelIdentityProviderClient");
    EXPECT_EQ(telemetry->names(), std::vector<std::string>{"OstrelIdentityProviderClient"});
}

TEST(OperationExecution, EachCallRecordsIntoTheTelemetryProviderConfiguredWhenItRuns) {
    auto engine = std::make_shared<FakeEngine>(
        std::vector<ScriptedAnswer>{{200, kTokens, {}}, {200, kTokens, {}}, {200, kTokens, {}}});
    const auto first = std::make_shared<::testsupport::RecordingTelemetry>();
    const auto second = std::make_shared<::testsupport::RecordingTelemetry>();
    Settings settings = settingsOver(engine);
    settings.telemetryProvider = first;
    const auto config = OstrelIdentityProviderClientConfiguration::make(std::move(settings));
    const OstrelIdentityProviderClient client(config);
    const auto calls = [](const ::testsupport::RecordingTelemetry &telemetry) {
        return telemetry.valuesOf("wrenfold.client.duration").size();
    };
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    config->setTelemetryProvider(second);
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    config->setTelemetryProvider(first);
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    EXPECT_EQ(calls(*first), 2u);
    EXPECT_EQ(calls(*second), 1u);
}

// The user agent's step is made once with the client, and reads the configuration as each call runs.
TEST(OperationExecution, EachCallsUserAgentCarriesTheAppIDConfiguredWhenItRuns) {
    auto engine = std::make_shared<FakeEngine>(
        std::vector<ScriptedAnswer>{{200, kTokens, {}}, {200, kTokens, {}}, {200, kTokens, {}}});
    const auto config = OstrelIdentityProviderClientConfiguration::make(settingsOver(engine));
    const OstrelIdentityProviderClient client(config);
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    config->setAppID("first-app");
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    config->setAppID("second-app");
    (void)platform::async::syncWait(client.initiateAuth(kRenewal));
    const std::vector<SentRequest> sent = engine->sent();
    ASSERT_EQ(sent.size(), 3u);
    const std::string agents[] = {
        header(sent[0], "User-Agent").value_or(""),
        header(sent[1], "User-Agent").value_or(""),
        header(sent[2], "User-Agent").value_or("")};
    EXPECT_EQ(agents[0].find(" app/"), std::string::npos) << agents[0];
    EXPECT_NE(agents[1].find(" app/first-app"), std::string::npos) << agents[1];
    EXPECT_NE(agents[2].find(" app/second-app"), std::string::npos) << agents[2];
    EXPECT_EQ(agents[2].find("first-app"), std::string::npos) << agents[2];
}

struct LongBackoff final : clientruntime::RetryBackoffStrategy {
    [[nodiscard]] double computeNextBackoffDelay(std::int64_t) const override { return 30; }
};

// Holds every send until the test answers it.
class HoldingEngine final : public clientruntime::HTTPClient {
public:
    platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>>
    send(std::shared_ptr<clientruntime::HTTPRequest>) override {
        co_return co_await platform::async::withContinuation<std::shared_ptr<clientruntime::HTTPResponse>>(
            [this](platform::async::Continuation<std::shared_ptr<clientruntime::HTTPResponse>> continuation) {
                std::lock_guard hold(mutex);
                held.push_back(std::move(continuation));
                changed.notify_all();
            });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::async::Continuation<std::shared_ptr<clientruntime::HTTPResponse>>> held;
};

// Runs |client|'s renewal on a thread of its own, cancelled by |cancellation|.
std::future<std::exception_ptr> renewalOn(
    const OstrelIdentityProviderClient &client, platform::async::CancellationToken cancellation, std::thread &thread) {
    auto outcome = std::make_shared<std::promise<std::exception_ptr>>();
    std::future<std::exception_ptr> result = outcome->get_future();
    thread = std::thread([&client, cancellation, outcome] {
        try {
            (void)platform::async::syncWait(client.run<InitiateAuthOperation>(kRenewal, cancellation));
            outcome->set_value(nullptr);
        } catch (...) {
            outcome->set_value(std::current_exception());
        }
    });
    return result;
}

// A cancelled call ends at once and makes no further attempt, whether it waits for its answer or for its next
// attempt (a 500 answer is retried only after 30 s here).
TEST(OperationExecution, ACancelledCallEndsWithoutAnotherAttempt) {
    Home::clean();
    {
        SCOPED_TRACE("cancelled while its answer is awaited");
        auto engine = std::make_shared<HoldingEngine>();
        Settings settings = settingsOver(nullptr);
        settings.httpClientEngine = engine;
        const OstrelIdentityProviderClient client(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
        platform::async::CancellationToken cancellation;
        std::thread call;
        std::future<std::exception_ptr> result = renewalOn(client, cancellation, call);
        {
            std::unique_lock hold(engine->mutex);
            engine->changed.wait(hold, [&] { return !engine->held.empty(); });
        }
        cancellation.cancel();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call ran on";
        EXPECT_THROW(std::rethrow_exception(result.get()), platform::async::CancellationError);
        call.join();
        std::lock_guard hold(engine->mutex);
        EXPECT_EQ(engine->held.size(), 1u) << "one attempt";
        engine->held.front().resume(std::make_shared<clientruntime::HTTPResponse>());
    }
    {
        SCOPED_TRACE("cancelled during the back-off");
        auto engine = std::make_shared<FakeEngine>(
            std::vector<ScriptedAnswer>{{500, R"({"__type": "InternalErrorException", "message": "busy"})", {}}});
        Settings settings = settingsOver(engine);
        settings.retryStrategyOptions = clientruntime::RetryStrategyOptions(
            std::make_shared<LongBackoff>(),
            2,
            500,
            500,
            clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
        const OstrelIdentityProviderClient client(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
        platform::async::CancellationToken cancellation;
        std::thread call;
        std::future<std::exception_ptr> result = renewalOn(client, cancellation, call);
        for (int i = 0; i < 500 && engine->sent().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancellation.cancel();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call ran on";
        // The attempt's own error stays the call's.
        EXPECT_THROW(std::rethrow_exception(result.get()), InternalErrorException);
        call.join();
        EXPECT_EQ(engine->sent().size(), 1u);
    }
}

} // namespace
} // namespace clients::userpool::executiontest
