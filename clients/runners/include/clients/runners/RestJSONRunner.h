#pragma once

// The one routine by which every operation of a REST-JSON client runs: the call's context from the client and its
// configuration (the operation's own HTTP method), the orchestrator's interceptors and steps in their fixed order
// (path from the input's labels, host, the operation's header, query-item and body steps where it has them,
// deserialiser, logger, then the tail it shares with the JSON 1.1 runner), and the await of execute().

#include "clients/runners/JSON11Runner.h"
#include "clients/runners/OperationAuth.h"
#include "clients/runners/OperationHelpers.h"

#include "sdkruntime/KexoSdkInvocationIdMiddleware.h"
#include "sdkruntime/KexoSdkRequestMiddleware.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"
#include "sdkruntime/TazuEndpointResolverMiddleware.h"
#include "sdkruntime/TazuRetryErrorInfoProvider.h"
#include "sdkruntime/UserAgentMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/AuthSchemeMiddleware.h"
#include "clientruntime/BodyMiddleware.h"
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
#include "clientruntime/HeaderMiddleware.h"
#include "clientruntime/Headers.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/LoggerMiddleware.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"
#include "clientruntime/OrchestratorTelemetry.h"
#include "clientruntime/QueryItemMiddleware.h"
#include "clientruntime/SdkHttpClient.h"
#include "clientruntime/SignerMiddleware.h"
#include "clientruntime/URIQueryItem.h"
#include "clientruntime/URLHostMiddleware.h"
#include "clientruntime/URLPathMiddleware.h"
#include "clientruntime/json/Writer.h"

#include "platform/async/Task.h"

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace clients::runners {

// What a REST-JSON client hands the runner besides the operation: the same facts as a JSON 1.1 client's (its content
// type is that of the body).
template <typename Config> using RestJSONClient = JSON11Client<Config>;

// What the runner needs of one REST-JSON operation, its types erased: its names, HTTP method and auth; its path
// provider (none when a label is absent); its query-item, header and body steps, each only where the operation has
// one; its output reader giving a std::any holding the Output, and its error dispatcher. One per operation, made once
// (restJSONTraits), so that the orchestrator and its steps are compiled once per client rather than once per
// operation.
struct RestJSONOperationTraits {
    std::string_view name;
    std::string_view methodName;
    clientruntime::HTTPMethodType method;
    OperationAuth auth;
    const std::type_info *inputType;
    const std::type_info *outputType;
    std::function<std::optional<std::string>(const std::any &)> urlPath;
    bool hasQuery;
    std::function<std::vector<clientruntime::URIQueryItem>(const std::any &)> queryItems;
    bool hasHeaders;
    std::function<clientruntime::Headers(const std::any &)> headers;
    bool hasBody;
    std::function<void(const std::any &, clientruntime::json::Writer &)> write;
    std::function<platform::async::Task<std::any>(std::shared_ptr<clientruntime::HTTPResponse>)> httpOutput;
    std::function<platform::async::Task<std::exception_ptr>(std::shared_ptr<clientruntime::HTTPResponse>)> httpError;
};

// The traits of |Operation| (Input, Output, name, methodName, method, auth, urlPath, hasQuery and queryItems,
// hasHeaders and headers, hasBody and write, httpOutput, httpError), made on first use and kept for the program's
// life.
template <typename Operation> [[nodiscard]] const RestJSONOperationTraits &restJSONTraits() {
    using Input = typename Operation::Input;
    static const RestJSONOperationTraits traits{
        Operation::name,
        Operation::methodName,
        Operation::method,
        Operation::auth,
        &typeid(Input),
        &typeid(typename Operation::Output),
        [](const std::any &input) { return Operation::urlPath(std::any_cast<const Input &>(input)); },
        Operation::hasQuery,
        [](const std::any &input) { return Operation::queryItems(std::any_cast<const Input &>(input)); },
        Operation::hasHeaders,
        [](const std::any &input) { return Operation::headers(std::any_cast<const Input &>(input)); },
        Operation::hasBody,
        [](const std::any &input, clientruntime::json::Writer &writer) {
            Operation::write(std::any_cast<const Input &>(input), writer);
        },
        detail::erasedOutput<Operation>,
        Operation::httpError,
    };
    return traits;
}

namespace detail {

// One call of the REST-JSON operation |traits| describes, its input in |input|; gives the output as a std::any. A
// client instantiates this once, in its own library, for its endpoint parameters and configuration.
template <typename Params, typename Config>
platform::async::Task<std::any>
executeRestJSON(RestJSONClient<Config> client, const RestJSONOperationTraits &traits, std::any input) {
    using Input = std::any;
    using Output = std::any;
    using namespace clientruntime;
    const std::shared_ptr<Config> &config = client.config;

    std::shared_ptr<Context> attributes = callContext(client, traits.method, traits.methodName, traits.auth);

    // Fixed once for every attempt, before anything is sent or any hook has run.
    std::optional<std::string> endpoint = fixedEndpoint(client);

    OrchestratorBuilder<Input, Output, HTTPRequest, HTTPResponse> builder;
    addProviderInterceptors<Input, Output>(
        builder.interceptors(),
        config->interceptorProviders(),
        config->httpInterceptorProviders(),
        traits.inputType,
        traits.outputType);
    builder.interceptors().add(URLPathMiddleware<Input, Output>(std::nullopt, traits.urlPath));
    builder.interceptors().add(URLHostMiddleware<Input, Output>(std::nullopt, std::nullopt));
    if (traits.hasHeaders) {
        builder.serialize(HeaderMiddleware<Input, Output>(traits.headers));
    }
    if (traits.hasQuery) {
        builder.serialize(QueryItemMiddleware<Input, Output>(traits.queryItems));
    }
    if (traits.hasBody) {
        builder.interceptors().add(ContentTypeMiddleware<Input, Output>(std::string(client.contentType)));
        builder.serialize(BodyMiddleware<Input, Output, json::Writer>(json::NodeInfo(""), traits.write));
        builder.interceptors().add(ContentLengthMiddleware<Input, Output>(std::nullopt, std::nullopt));
    }
    builder.deserialize(DeserializeMiddleware<Output>(traits.httpOutput, traits.httpError));
    builder.interceptors().add(loggerStep<Input, Output>(config->clientLogMode()));
    const RetryStrategyOptions retryOptions = config->retryStrategyOptions();
    addRetryAndEndpoint<Params>(builder, client, retryOptions, std::move(endpoint));
    addTail(builder, client, retryOptions, std::move(attributes), traits.name, &traits);

    auto orchestrator = std::move(builder).build();
    platform::async::Task<Output> execution = orchestrator.execute(std::move(input));
    co_return co_await execution;
}

template <typename Operation, typename Params, typename Config>
platform::async::Task<typename Operation::Output>
runTypedRestJSON(RestJSONClient<Config> client, typename Operation::Input input) {
    platform::async::Task<std::any> execution =
        executeRestJSON<Params, Config>(std::move(client), restJSONTraits<Operation>(), std::any(std::move(input)));
    std::any output = co_await std::move(execution);
    co_return std::any_cast<typename Operation::Output>(std::move(output));
}

} // namespace detail

// Runs one call of the REST-JSON |Operation| with the endpoint parameters |Params| ({endpoint, region, useDualStack,
// useFIPS}). What |client| holds is taken when this is called; the configuration is read as the call runs. Every
// error is thrown unchanged.
template <typename Operation, typename Params, typename Config>
[[nodiscard]] platform::async::Task<typename Operation::Output>
runRestJSONOperation(RestJSONClient<Config> client, typename Operation::Input input) {
    return detail::runTypedRestJSON<Operation, Params, Config>(std::move(client), std::move(input));
}

} // namespace clients::runners
