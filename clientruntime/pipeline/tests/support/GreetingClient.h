#pragma once

// A small service client of our own, assembled as the generated clients assemble each operation: its
// configuration (both interfaces, made by ClientBuilder and its plug-ins, DefaultClientPlugin first), one JSON
// operation "Greet" over POST with an idempotency token, the no-auth scheme, DefaultEndpointResolver over a rule set
// that points at https://localhost:<SimPort>/svc, the endpoint and signer steps and SdkHttpClient over the configured
// engine. The retry strategy's waits are recorded, not slept.

#include "clientruntime/AuthSchemeMiddleware.h"
#include "clientruntime/BodyMiddleware.h"
#include "clientruntime/ClientBuilder.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/ContentLengthMiddleware.h"
#include "clientruntime/ContentTypeMiddleware.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/DefaultEndpointResolver.h"
#include "clientruntime/DefaultRetryErrorInfoProvider.h"
#include "clientruntime/DefaultRetryStrategy.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/DeserializeMiddleware.h"
#include "clientruntime/EndpointResolverMiddleware.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdempotencyTokenMiddleware.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"
#include "clientruntime/OrchestratorTelemetry.h"
#include "clientruntime/SdkHttpClient.h"
#include "clientruntime/SignerMiddleware.h"
#include "clientruntime/URLHostMiddleware.h"
#include "clientruntime/URLPathMiddleware.h"
#include "clientruntime/UnknownHTTPServiceError.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"

#include "support/TestConfigurations.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace greeting {

using namespace clientruntime;

constexpr const char *kRuleSet = R"JSON({
  "version": "1.0",
  "parameters": {
    "Region": {"type": "string", "required": true},
    "SimPort": {"type": "string", "required": true}
  },
  "rules": [
    {"type": "endpoint", "conditions": [],
     "endpoint": {"url": "https://localhost:{SimPort}/svc", "properties": {"authSchemes": [{"name": "none"}]},
                  "headers": {}}}
  ]
})JSON";

struct EndpointParams {
    std::string region;
    std::string simPort;

    [[nodiscard]] std::unique_ptr<EndpointsRequestContext> context() const {
        auto context = std::make_unique<EndpointsRequestContext>();
        context->add("Region", std::optional(region));
        context->add("SimPort", std::optional(simPort));
        return context;
    }
};

struct GreetInput {
    std::string name;
    std::int64_t count = 0;
    std::optional<std::string> clientToken;
};

struct GreetOutput {
    std::optional<std::string> greeting;
    std::optional<std::int64_t> count;
};

struct Configuration final : configtest::GeneralSettings, configtest::HttpSettings {
    static platform::async::Task<std::shared_ptr<Configuration>> makeDefault() {
        co_return std::make_shared<Configuration>();
    }

    std::string region = "sim-1";
    std::string simPort;
};

// Offers the no-auth scheme for every operation.
struct NoAuthResolver final : AuthSchemeResolver {
    std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &context) override {
        return DefaultAuthSchemeResolver().constructParameters(context);
    }
    std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &) override {
        return {AuthOption{std::string(kNoAuthSchemeID), {}, {}}};
    }
};

struct NoIdentity final : IdentityResolver {
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes>) override {
        co_return nullptr;
    }
};

struct Sleeps {
    std::mutex mutex;
    std::vector<double> seconds;
};

class GreetingClient {
public:
    using Config = Configuration;

    explicit GreetingClient(std::shared_ptr<Configuration> config)
        : config(std::move(config)), resolver_(partitionJSON, kRuleSet) {}

    platform::async::Task<GreetOutput> greet(GreetInput input) {
        ContextBuilder context;
        withOperation(context, "Greet");
        withMethod(context, HTTPMethodType::post);
        withRegion(context, config->region);
        withServiceName(context, "Greeting");
        withPartitionID(context, "Greeting - " + config->region);
        withIdempotencyTokenGenerator(context, config->idempotencyTokenGenerator());
        Attributes identityResolvers;
        identityResolvers.set(
            AttributeKey<std::shared_ptr<IdentityResolver>>(std::string(kNoAuthSchemeID)),
            std::shared_ptr<IdentityResolver>(std::make_shared<NoIdentity>()));
        context.with(AuthContextKeys::identityResolvers, identityResolvers);
        context.with(AuthContextKeys::authSchemes, Attributes());
        context.with(
            AuthContextKeys::authSchemeResolver,
            std::shared_ptr<AuthSchemeResolver>(std::make_shared<NoAuthResolver>()));

        OrchestratorBuilder<GreetInput, GreetOutput, HTTPRequest, HTTPResponse> builder;
        builder.attributes(context.build());
        builder.interceptors().add(IdempotencyTokenMiddleware<GreetInput, GreetOutput>(
            [](GreetInput &in) -> std::optional<std::string> & { return in.clientToken; }));
        builder.interceptors().add(URLPathMiddleware<GreetInput, GreetOutput>(
            std::nullopt, [](const GreetInput &) { return std::optional<std::string>("/greet"); }));
        builder.interceptors().add(URLHostMiddleware<GreetInput, GreetOutput>(std::nullopt, std::nullopt));
        builder.interceptors().add(ContentTypeMiddleware<GreetInput, GreetOutput>("application/json"));
        builder.interceptors().add(ContentLengthMiddleware<GreetInput, GreetOutput>(std::nullopt, std::nullopt));

        auto strategy = std::make_shared<DefaultRetryStrategy>(config->retryStrategyOptions());
        strategy->setSleeper([sleeps = sleeps](double seconds) -> platform::async::Task<void> {
            std::lock_guard hold(sleeps->mutex);
            sleeps->seconds.push_back(seconds);
            co_return;
        });
        Attributes rpc;
        rpc.set(OrchestratorMetricsAttributesKeys::service, "Greeting");
        rpc.set(OrchestratorMetricsAttributesKeys::method, "Greet");
        const DefaultEndpointResolver<EndpointParams> resolver = resolver_;
        builder
            .serialize(BodyMiddleware<GreetInput, GreetOutput, json::Writer>(
                json::NodeInfo(),
                [](const GreetInput &in, json::Writer &writer) {
                    writer[json::NodeInfo("name")]->writeString(in.name);
                    writer[json::NodeInfo("count")]->writeInt(in.count);
                    writer[json::NodeInfo("clientToken")]->writeString(in.clientToken);
                }))
            .deserialize(DeserializeMiddleware<GreetOutput>(
                [](std::shared_ptr<HTTPResponse> response) -> platform::async::Task<GreetOutput> {
                    const Data body = co_await response->data();
                    auto reader = json::Reader::from(body);
                    co_return GreetOutput{
                        (*reader)[json::NodeInfo("greeting")]->readStringIfPresent(),
                        (*reader)[json::NodeInfo("count")]->readIntIfPresent()};
                },
                [](std::shared_ptr<HTTPResponse> response) -> platform::async::Task<std::exception_ptr> {
                    const Data body = co_await response->data();
                    auto reader = json::Reader::from(body);
                    co_return std::make_exception_ptr(UnknownHTTPServiceError(
                        response,
                        (*reader)[json::NodeInfo("message")]->readStringIfPresent(),
                        (*reader)[json::NodeInfo("__type")]->readStringIfPresent()));
                }))
            .retryStrategy(strategy)
            .retryErrorInfoProvider(DefaultRetryErrorInfoProvider::errorInfo)
            .telemetry(std::make_shared<OrchestratorTelemetry>(config->telemetryProvider(), rpc, "Greeting"))
            .selectAuthScheme(std::make_shared<AuthSchemeMiddleware>())
            .applyEndpoint(std::make_shared<EndpointResolverMiddleware<GreetOutput, EndpointParams>>(
                [region = config->region, port = config->simPort](const Context &) {
                    return EndpointParams{region, port};
                },
                [resolver](const EndpointParams &params) { return resolver.resolve(params); },
                std::make_shared<DefaultEndpointsAuthSchemeResolver>(std::set<std::string>{"sigv4", "none"})))
            .applySigner(std::make_shared<SignerMiddleware>())
            .executeRequest(
                std::make_shared<SdkHttpClient>(config->httpClientEngine(), config->httpClientConfiguration()));
        co_return co_await builder.build().execute(std::move(input));
    }

    std::shared_ptr<Configuration> config;
    std::shared_ptr<Sleeps> sleeps = std::make_shared<Sleeps>();

private:
    DefaultEndpointResolver<EndpointParams> resolver_;
};

} // namespace greeting
