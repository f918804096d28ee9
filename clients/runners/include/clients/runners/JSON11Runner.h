#pragma once

// The one routine by which every operation of a JSON 1.1 client runs: the call's context from the client and its
// configuration, the orchestrator's interceptors and steps in their fixed order, and the await of execute(). The
// generated operation methods call runJSON11Operation with their operation's traits (name, method name, target,
// auth, input and output, writer, reader and error dispatcher); nothing else differs between operations.

#include "clients/runners/OperationAuth.h"
#include "clients/runners/OperationHelpers.h"

#include "sdkruntime/KexoSdkInvocationIdMiddleware.h"
#include "sdkruntime/KexoSdkRequestMiddleware.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"
#include "sdkruntime/TazuEndpointResolverMiddleware.h"
#include "sdkruntime/TazuRetryErrorInfoProvider.h"
#include "sdkruntime/UserAgentMiddleware.h"
#include "sdkruntime/XKexoTargetMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/AuthSchemeMiddleware.h"
#include "clientruntime/BodyMiddleware.h"
#include "clientruntime/CancellationContextKeys.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ContentLengthMiddleware.h"
#include "clientruntime/ContentTypeMiddleware.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/DefaultRetryStrategy.h"
#include "clientruntime/DeserializeMiddleware.h"
#include "clientruntime/EndpointsAuthScheme.h"
#include "clientruntime/ErasedInterceptorContext.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPMethodType.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/LoggerMiddleware.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"
#include "clientruntime/OrchestratorTelemetry.h"
#include "clientruntime/SdkHttpClient.h"
#include "clientruntime/SignerMiddleware.h"
#include "clientruntime/URLHostMiddleware.h"
#include "clientruntime/URLPathMiddleware.h"
#include "clientruntime/json/Writer.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace clients::runners {

// The identity-resolver scheme ids every operation registers, and the endpoint auth-scheme names it accepts.
inline constexpr std::string_view kBearerSchemeID = "wrenfold.api#httpBearerAuth";
inline constexpr std::string_view kSigV4SchemeID = "tazu.auth#sigv4";
inline constexpr std::string_view kSigV4ASchemeID = "tazu.auth#sigv4a";

// What of a client's pipeline the client fixes and no call changes, made once with the client (makeClientSteps):
// the user agent's interceptor over the client's configuration, whose values it reads at each call.
struct ClientSteps {
    using Entry = typename clientruntime::
        Interceptors<std::any, std::any, clientruntime::HTTPRequest, clientruntime::HTTPResponse>::Entry;

    Entry userAgent;
};

template <typename Config>
[[nodiscard]] std::shared_ptr<const ClientSteps>
makeClientSteps(std::string_view serviceName, std::string_view version, std::shared_ptr<Config> config) {
    auto steps = std::make_shared<ClientSteps>();
    steps->userAgent = ClientSteps::Entry::withOverridden(sdkruntime::UserAgentMiddleware<std::any, std::any>(
        std::string(serviceName), std::string(version), std::move(config)));
    return steps;
}

// What a JSON 1.1 client hands the runner besides the operation: its configuration, its transmit step, its service
// name (also the configured-endpoint service id), the metric service name, the signing name and content type, the
// client version for the user agent, the client's own steps, and the call's cancellation (it ends the transmit step and
// the retry strategy's back-off with platform::async::CancellationError). The texts are the client's constants, which
// outlive every call: a call copies none of them.
template <typename Config> struct JSON11Client {
    std::shared_ptr<Config> config;
    std::shared_ptr<clientruntime::SdkHttpClient> transmit;
    std::string_view serviceName;
    std::string_view metricServiceName;
    std::string_view signingName;
    std::string_view contentType;
    std::string_view version;
    // The client's own steps, made with it for its serviceName, version and config.
    std::shared_ptr<const ClientSteps> steps;
    platform::async::CancellationToken cancellation = platform::async::CancellationToken::none();
};

// What the runner needs of one operation, its types erased: the operation's names, target and auth, its input's
// writer over a std::any holding the Input, its output reader giving a std::any holding the Output, and its error
// dispatcher. One per operation, made once (json11Traits), so that the orchestrator and its steps are compiled once
// per client rather than once per operation.
struct JSON11OperationTraits {
    std::string_view name;
    std::string_view methodName;
    std::string_view target;
    OperationAuth auth;
    const std::type_info *inputType;
    const std::type_info *outputType;
    std::function<void(const std::any &, clientruntime::json::Writer &)> write;
    std::function<platform::async::Task<std::any>(std::shared_ptr<clientruntime::HTTPResponse>)> httpOutput;
    std::function<platform::async::Task<std::exception_ptr>(std::shared_ptr<clientruntime::HTTPResponse>)> httpError;
};

namespace detail {

template <typename Operation>
platform::async::Task<std::any> erasedOutput(std::shared_ptr<clientruntime::HTTPResponse> response) {
    platform::async::Task<typename Operation::Output> reading = Operation::httpOutput(std::move(response));
    typename Operation::Output output = co_await std::move(reading);
    co_return std::any(std::move(output));
}

} // namespace detail

// The traits of |Operation| (Input, Output, name, methodName, target, auth, write, httpOutput, httpError), made on
// first use and kept for the program's life.
template <typename Operation> [[nodiscard]] const JSON11OperationTraits &json11Traits() {
    static const JSON11OperationTraits traits{
        Operation::name,
        Operation::methodName,
        Operation::target,
        Operation::auth,
        &typeid(typename Operation::Input),
        &typeid(typename Operation::Output),
        [](const std::any &input, clientruntime::json::Writer &writer) {
            Operation::write(std::any_cast<const typename Operation::Input &>(input), writer);
        },
        detail::erasedOutput<Operation>,
        Operation::httpError,
    };
    return traits;
}

namespace detail {

// Room for the entries of a call's context.
inline constexpr std::size_t kCallContextRoom = 32;

// The call's context, the same for both protocols but for the HTTP method: names, identity resolvers, region,
// checksums, cancellation, and the signing name and region of a signed operation.
template <typename Config>
[[nodiscard]] std::shared_ptr<clientruntime::Context> callContext(
    const JSON11Client<Config> &client,
    clientruntime::HTTPMethodType method,
    std::string_view methodName,
    OperationAuth auth) {
    using namespace clientruntime;
    const std::shared_ptr<Config> &config = client.config;

    ContextBuilder context;
    // What is set below and what the call's steps add (the selected scheme, the skew, the metrics, ...), in one block.
    context.attributes.reserve(kCallContextRoom);
    withMethod(context, method);
    withServiceName(context, std::string(client.serviceName));
    withOperation(context, std::string(methodName));
    withIdempotencyTokenGenerator(context, config->idempotencyTokenGenerator());
    context.withLogger(config->logger());
    withPartitionID(context, config->partitionID());
    // An empty bag first, so that an absent or empty list still gives the context a list of schemes.
    context.with(AuthContextKeys::authSchemes, Attributes());
    withAuthSchemes(context, config->authSchemes().value_or(std::vector<std::shared_ptr<AuthScheme>>()));
    withAuthSchemeResolver(context, config->authSchemeResolver());
    withUnsignedPayloadTrait(context, false);
    withSocketTimeout(context, config->httpClientConfiguration()->socketTimeout());
    const std::shared_ptr<IdentityResolver> credentials = config->tazuCredentialIdentityResolver();
    withIdentityResolvers(
        context,
        {{config->bearerTokenIdentityResolver(), kBearerSchemeID},
         {credentials, kSigV4SchemeID},
         {credentials, kSigV4ASchemeID}});
    withRegion(context, config->region());
    withRequestChecksumCalculation(context, config->requestChecksumCalculation());
    withResponseChecksumValidation(context, config->responseChecksumValidation());
    withCancellation(context, client.cancellation);
    if (auth == OperationAuth::sigv4) {
        withSigningName(context, std::string(client.signingName));
        withSigningRegion(context, config->signingRegion());
    }
    return std::move(context).build();
}

// The configuration's endpoint, else the one configured for the service in the environment or the shared files
// (that lookup may throw).
template <typename Config> [[nodiscard]] std::optional<std::string> fixedEndpoint(const JSON11Client<Config> &client) {
    std::optional<std::string> endpoint = client.config->endpoint();
    if (!endpoint) {
        endpoint = sdkruntime::TazuClientConfigDefaultsProvider::configuredEndpoint(
            std::string(client.serviceName), client.config->ignoreConfiguredEndpointURLs());
    }
    return endpoint;
}

// The steps every operation of both protocols shares and no call or configuration changes: the signer, the
// auth-scheme step and the endpoint's auth-scheme resolver. Made once for the program: each holds no state of a call.
// (The invocation id's interceptor is not among them: each makes its own id.)
struct CommonSteps {
    using Entry = typename clientruntime::
        Interceptors<std::any, std::any, clientruntime::HTTPRequest, clientruntime::HTTPResponse>::Entry;

    std::shared_ptr<clientruntime::SignerMiddleware> signer;
    std::shared_ptr<clientruntime::AuthSchemeMiddleware> authScheme;
    std::shared_ptr<clientruntime::DefaultEndpointsAuthSchemeResolver> endpointAuthSchemes;
};

[[nodiscard]] inline const CommonSteps &commonSteps() {
    static const CommonSteps steps{
        std::make_shared<clientruntime::SignerMiddleware>(),
        std::make_shared<clientruntime::AuthSchemeMiddleware>(),
        std::make_shared<clientruntime::DefaultEndpointsAuthSchemeResolver>(makeStringSet({"sigv4", "sigv4a", "none"})),
    };
    return steps;
}

// What of a JSON 1.1 operation's pipeline neither the call nor the configuration changes: the interceptors that hold
// only the operation's target and the protocol's content type, the body's writer and the output's reader. Made on
// the operation's first call and shared by every later one (each holds no state of a call), so that a call copies
// them rather than builds them afresh.
struct JSON11FixedSteps {
    using Builder =
        clientruntime::OrchestratorBuilder<std::any, std::any, clientruntime::HTTPRequest, clientruntime::HTTPResponse>;
    using Entry = CommonSteps::Entry;

    Entry urlPath;
    Entry urlHost;
    Entry contentLength;
    Entry target;
    Entry contentType;
    std::string contentTypeText;
    typename Builder::Serialize serialize;
    typename Builder::Deserialize deserialize;
};

[[nodiscard]] inline std::shared_ptr<const JSON11FixedSteps>
makeFixedSteps(const JSON11OperationTraits &traits, std::string_view contentType) {
    using namespace clientruntime;
    using Input = std::any;
    using Output = std::any;
    using Entry = JSON11FixedSteps::Entry;
    auto steps = std::make_shared<JSON11FixedSteps>();
    steps->urlPath = Entry::withOverridden(URLPathMiddleware<Input, Output>(std::nullopt, rootPathProvider<Input>));
    steps->urlHost = Entry::withOverridden(URLHostMiddleware<Input, Output>(std::nullopt, std::nullopt));
    steps->contentLength = Entry::withOverridden(ContentLengthMiddleware<Input, Output>(std::nullopt, std::nullopt));
    steps->target = Entry::withOverridden(sdkruntime::XKexoTargetMiddleware<Input, Output>(std::string(traits.target)));
    steps->contentType = Entry::withOverridden(ContentTypeMiddleware<Input, Output>(std::string(contentType)));
    steps->contentTypeText = contentType;
    steps->serialize =
        [body = std::make_shared<const BodyMiddleware<Input, Output, json::Writer>>(json::NodeInfo(""), traits.write)](
            const Input &input, HTTPRequestBuilder &builder, Context &attributes) {
            body->apply(input, builder, attributes);
        };
    steps->deserialize =
        [reader = std::make_shared<const DeserializeMiddleware<Output>>(traits.httpOutput, traits.httpError)](
            std::shared_ptr<HTTPResponse> response, std::shared_ptr<Context> attributes) {
            return reader->deserialize(std::move(response), std::move(attributes));
        };
    return steps;
}

// The fixed steps of |traits|' operation under |contentType|, made on first use and kept for the program's life (an
// operation belongs to one client, so to one content type; another one is made each time).
[[nodiscard]] inline std::shared_ptr<const JSON11FixedSteps>
fixedSteps(const JSON11OperationTraits &traits, std::string_view contentType) {
    static std::mutex lock;
    static std::map<const JSON11OperationTraits *, std::shared_ptr<const JSON11FixedSteps>> made;
    const std::lock_guard guard(lock);
    std::shared_ptr<const JSON11FixedSteps> &steps = made[&traits];
    if (!steps) {
        steps = makeFixedSteps(traits, contentType);
    } else if (steps->contentTypeText != contentType) {
        return makeFixedSteps(traits, contentType);
    }
    return steps;
}

// The retry strategy, the retry error information, the signer and the endpoint resolver over |endpoint|.
template <typename Params, typename Config, typename Builder>
void addRetryAndEndpoint(
    Builder &builder,
    const JSON11Client<Config> &client,
    const clientruntime::RetryStrategyOptions &retryOptions,
    std::optional<std::string> endpoint) {
    using namespace clientruntime;
    using Output = std::any;
    const std::shared_ptr<Config> &config = client.config;
    builder.retryStrategy(std::make_shared<DefaultRetryStrategy>(retryOptions, client.cancellation));
    builder.retryErrorInfoProvider(sdkruntime::TazuRetryErrorInfoProvider::errorInfo);
    builder.applySigner(commonSteps().signer);
    builder.applyEndpoint(std::make_shared<sdkruntime::TazuEndpointResolverMiddleware<Output, Params>>(
        makeEndpointParams<Params>(std::move(endpoint), config),
        resolveEndpointWithConfiguration<Params>(config),
        commonSteps().endpointAuthSchemes));
}

// The telemetry of the operation |operation| (its traits' address) named |name|: made on its first call and kept for
// the later ones, made again only when the configuration's provider or the client's service names are no longer those
// it was made of. It holds no state of a call, and its instruments and scheme-tagged metric attributes are what every
// call would make again.
[[nodiscard]] inline std::shared_ptr<clientruntime::OrchestratorTelemetry> operationTelemetry(
    const void *operation,
    const std::shared_ptr<clientruntime::TelemetryProvider> &provider,
    std::string_view metricServiceName,
    std::string_view serviceName,
    std::string_view name) {
    using namespace clientruntime;
    struct Kept {
        const void *operation;
        // Weak, so that an entry is not kept for a later provider made where an earlier one was freed; the parts of
        // the provider the telemetry took (its instruments, say) stay until the operation's next call replaces it.
        std::weak_ptr<TelemetryProvider> provider;
        std::string metricServiceName;
        std::string serviceName;
        std::shared_ptr<OrchestratorTelemetry> telemetry;
    };
    static std::mutex lock;
    static std::vector<Kept> kept;
    const auto fits = [&](const Kept &entry) {
        return entry.provider.lock() == provider && entry.metricServiceName == metricServiceName &&
               entry.serviceName == serviceName;
    };
    {
        const std::lock_guard guard(lock);
        for (const Kept &entry : kept) {
            if (entry.operation == operation && fits(entry)) {
                return entry.telemetry;
            }
        }
    }
    Attributes metrics;
    metrics.set(OrchestratorMetricsAttributesKeys::service, std::string(metricServiceName));
    metrics.set(OrchestratorMetricsAttributesKeys::method, std::string(name));
    auto telemetry = std::make_shared<OrchestratorTelemetry>(
        provider, std::move(metrics), std::string(serviceName), std::nullopt, std::string(serviceName));
    Kept made{operation, provider, std::string(metricServiceName), std::string(serviceName), telemetry};
    const std::lock_guard guard(lock);
    for (Kept &entry : kept) {
        if (entry.operation == operation) {
            entry = std::move(made);
            return telemetry;
        }
    }
    kept.push_back(std::move(made));
    return telemetry;
}

// The logger's interceptor for |mode|: made once for each mode (it holds nothing else), so that a call copies it
// rather than makes it.
template <typename Input, typename Output>
[[nodiscard]] const typename CommonSteps::Entry &loggerStep(clientruntime::ClientLogMode mode) {
    using Entry = typename CommonSteps::Entry;
    static std::mutex lock;
    static std::vector<std::pair<clientruntime::ClientLogMode, std::unique_ptr<const Entry>>> made;
    const std::lock_guard guard(lock);
    for (const auto &[madeMode, entry] : made) {
        if (madeMode == mode) {
            return *entry;
        }
    }
    made.emplace_back(
        mode,
        std::make_unique<const Entry>(Entry::withOverridden(clientruntime::LoggerMiddleware<Input, Output>(mode))));
    return *made.back().second;
}

// The steps after the protocol's own: auth-scheme selection, invocation id, request header, user agent; then the
// call's attributes, its metrics and telemetry, and the transmit step.
template <typename Config, typename Builder>
void addTail(
    Builder &builder,
    const JSON11Client<Config> &client,
    const clientruntime::RetryStrategyOptions &retryOptions,
    std::shared_ptr<clientruntime::Context> attributes,
    std::string_view name,
    const void *operation) {
    using namespace clientruntime;
    using Input = std::any;
    using Output = std::any;
    const std::shared_ptr<Config> &config = client.config;
    builder.selectAuthScheme(commonSteps().authScheme);
    // Made in place: added by value, each would be copied once more (its texts and closure with it).
    builder.interceptors().add(std::make_shared<sdkruntime::KexoSdkInvocationIdMiddleware<Input, Output>>());
    builder.interceptors().add(std::make_shared<sdkruntime::KexoSdkRequestMiddleware<Input, Output>>(
        static_cast<int>(retryOptions.maxRetriesBase())));
    builder.interceptors().add(client.steps->userAgent);

    builder.attributes(std::move(attributes));
    builder.telemetry(
        operationTelemetry(operation, config->telemetryProvider(), client.metricServiceName, client.serviceName, name));
    builder.executeRequest(client.transmit);
}

// One call of the operation |traits| describes, its input in |input|; gives the output as a std::any. A client
// instantiates this once, in its own library, for its endpoint parameters and configuration.
template <typename Params, typename Config>
platform::async::Task<std::any>
executeJSON11(JSON11Client<Config> client, const JSON11OperationTraits &traits, std::any input) {
    using Input = std::any;
    using Output = std::any;
    using namespace clientruntime;
    const std::shared_ptr<Config> &config = client.config;

    std::shared_ptr<Context> attributes = callContext(client, HTTPMethodType::post, traits.methodName, traits.auth);

    const std::shared_ptr<const JSON11FixedSteps> fixed = fixedSteps(traits, client.contentType);
    OrchestratorBuilder<Input, Output, HTTPRequest, HTTPResponse> builder;
    const auto &interceptorProviders = config->interceptorProviders();
    const auto &httpInterceptorProviders = config->httpInterceptorProviders();
    // The providers' interceptors and the nine of the steps below.
    builder.interceptors().reserve(interceptorProviders.size() + httpInterceptorProviders.size() + 9);
    addProviderInterceptors<Input, Output>(
        builder.interceptors(), interceptorProviders, httpInterceptorProviders, traits.inputType, traits.outputType);
    builder.interceptors().add(fixed->urlPath);
    builder.interceptors().add(fixed->urlHost);
    builder.interceptors().add(fixed->contentLength);
    builder.deserialize(fixed->deserialize);
    builder.interceptors().add(loggerStep<Input, Output>(config->clientLogMode()));
    // Fixed once for every attempt, before anything is sent or any hook has run.
    std::optional<std::string> endpoint = fixedEndpoint(client);
    const RetryStrategyOptions retryOptions = config->retryStrategyOptions();
    addRetryAndEndpoint<Params>(builder, client, retryOptions, std::move(endpoint));
    builder.interceptors().add(fixed->target);
    builder.serialize(fixed->serialize);
    builder.interceptors().add(fixed->contentType);
    addTail(builder, client, retryOptions, std::move(attributes), traits.name, &traits);

    auto orchestrator = std::move(builder).build();
    platform::async::Task<Output> execution = orchestrator.execute(std::move(input));
    co_return co_await execution;
}

template <typename Operation, typename Params, typename Config>
platform::async::Task<typename Operation::Output>
runTypedJSON11(JSON11Client<Config> client, typename Operation::Input input) {
    platform::async::Task<std::any> execution =
        executeJSON11<Params, Config>(std::move(client), json11Traits<Operation>(), std::any(std::move(input)));
    std::any output = co_await std::move(execution);
    co_return std::any_cast<typename Operation::Output>(std::move(output));
}

} // namespace detail

// Runs one call of |Operation| (its traits: Input, Output, name, methodName, target, auth, write, httpOutput,
// httpError) with the endpoint parameters |Params| ({endpoint, region, useDualStack, useFIPS}). What |client| holds is
// taken when this is called; the configuration is read as the call runs. Every error is thrown unchanged.
template <typename Operation, typename Params, typename Config>
[[nodiscard]] platform::async::Task<typename Operation::Output>
runJSON11Operation(JSON11Client<Config> client, typename Operation::Input input) {
    return detail::runTypedJSON11<Operation, Params, Config>(std::move(client), std::move(input));
}

} // namespace clients::runners
