#pragma once

// An operation of the tests' own run through the orchestrator over a scripted engine: the input names the path
// (or a hosted zone) and the body, each attempt's response comes from the script (the last entry answering every
// later attempt), every request sent is kept, retries are classified by the SDK's classifier and wait no time, and
// a response other than 200 becomes the service error that REST-XML reads from it.
#include "support/RecordingLogAgent.h"

#include "sdkruntime/RestXMLError.h"
#include "sdkruntime/TazuRetryErrorInfoProvider.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ContextBuilder.h"
#include "clientruntime/DefaultRetryStrategy.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"
#include "clientruntime/OrchestratorTelemetry.h"

#include "platform/async/SyncWait.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sdkruntime::testsupport {

struct OperationInput {
    std::string name = "object";
    std::optional<std::string> hostedZoneId;
    clientruntime::ByteStream body = clientruntime::ByteStream::noStream();
    clientruntime::HTTPMethodType method = clientruntime::HTTPMethodType::put;
    std::vector<clientruntime::URIQueryItem> query;
    std::map<std::string, std::string> headers;
};

struct OperationOutput {
    int status = 0;
    std::string body;
};

using OperationBuilder = clientruntime::
    OrchestratorBuilder<OperationInput, OperationOutput, clientruntime::HTTPRequest, clientruntime::HTTPResponse>;

inline clientruntime::Data bytesOf(const std::string &text) {
    return clientruntime::Data(text.begin(), text.end());
}

inline std::shared_ptr<clientruntime::HTTPResponse>
scriptedResponse(int status, clientruntime::ByteStream body, std::map<std::string, std::string> headers = {}) {
    return std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(headers), clientruntime::receivedHTTPStatusCode(status), std::move(body));
}

class ScriptedOperation {
public:
    using Answer = std::function<std::shared_ptr<clientruntime::HTTPResponse>(const clientruntime::HTTPRequest &)>;

    std::vector<Answer> script;
    // Runs before each transmission (to move a clock, say).
    std::function<void(int attempt)> beforeTransmit = [](int) {};
    int maxRetries = 3;
    std::shared_ptr<RecordingLogAgent> logger = std::make_shared<RecordingLogAgent>();
    std::shared_ptr<clientruntime::Context> attributes;
    // Where requests go: example.com over https unless a test sends them to its loopback peer.
    std::string host = "example.com";
    std::optional<std::uint16_t> port;
    clientruntime::URIScheme scheme = clientruntime::URIScheme::https;

    ScriptedOperation() {
        clientruntime::ContextBuilder context;
        context.withLogger(logger);
        attributes = context.build();
    }

    [[nodiscard]] std::vector<std::shared_ptr<clientruntime::HTTPRequest>> sent() const {
        std::lock_guard hold(mutex_);
        return sent_;
    }

    OperationBuilder builder() {
        OperationBuilder builder;
        clientruntime::Attributes rpc;
        rpc.set(clientruntime::OrchestratorMetricsAttributesKeys::service, "Scripted");
        rpc.set(clientruntime::OrchestratorMetricsAttributesKeys::method, "Run");
        auto backoff = std::make_shared<clientruntime::ExponentialBackoffStrategy>();
        auto strategy = std::make_shared<clientruntime::DefaultRetryStrategy>(clientruntime::RetryStrategyOptions(
            std::move(backoff), maxRetries, 500, 500, clientruntime::RetryStrategyOptions::RateLimitingMode::standard));
        strategy->setSleeper([](double) -> platform::async::Task<void> { co_return; });
        builder.attributes(attributes)
            .telemetry(std::make_shared<clientruntime::OrchestratorTelemetry>(
                clientruntime::DefaultTelemetry::provider(), rpc, "scripted"))
            .retryStrategy(strategy)
            .retryErrorInfoProvider(TazuRetryErrorInfoProvider::errorInfo)
            .serialize(
                [this](
                    const OperationInput &input, clientruntime::HTTPRequestBuilder &request, clientruntime::Context &) {
                    request.withHost(host)
                        .withPort(port)
                        .withProtocol(scheme)
                        .withMethod(input.method)
                        .withPath("/" + input.hostedZoneId.value_or(input.name))
                        .withQueryItems(input.query)
                        .withBody(input.body);
                    for (const auto &[name, value] : input.headers) {
                        request.withHeader(name, value);
                    }
                })
            .selectAuthScheme(
                [](std::shared_ptr<clientruntime::Context>)
                    -> platform::async::Task<std::optional<clientruntime::SelectedAuthScheme>> {
                    co_return clientruntime::SelectedAuthScheme{"wrenfold.api#noAuth", nullptr, std::nullopt, nullptr};
                })
            .executeRequest(
                [this](std::shared_ptr<clientruntime::HTTPRequest> request, std::shared_ptr<clientruntime::Context>)
                    -> platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>> {
                    std::size_t attempt = 0;
                    {
                        std::lock_guard hold(mutex_);
                        sent_.push_back(request);
                        attempt = sent_.size();
                    }
                    beforeTransmit(static_cast<int>(attempt));
                    co_return script.at(std::min(attempt, script.size()) - 1)(*request);
                })
            .deserialize(
                [](std::shared_ptr<clientruntime::HTTPResponse> response,
                   std::shared_ptr<clientruntime::Context>) -> platform::async::Task<OperationOutput> {
                    platform::async::Task<clientruntime::Data> reading = response->data();
                    const clientruntime::Data body = co_await std::move(reading);
                    const int status = clientruntime::rawValue(response->statusCode());
                    if (status != 200) {
                        std::exception_ptr error;
                        try {
                            error = UnknownTazuHTTPServiceError::makeError(
                                RestXMLError(response, clientruntime::xml::Reader::from(body), false));
                        } catch (...) {
                            error = std::make_exception_ptr(UnknownTazuHTTPServiceError(
                                response, std::nullopt, std::nullopt, std::nullopt, "Unread"));
                        }
                        std::rethrow_exception(error);
                    }
                    co_return OperationOutput{status, std::string(body.begin(), body.end())};
                });
        return builder;
    }

    static OperationOutput run(const OperationBuilder &builder, OperationInput input = {}) {
        return platform::async::syncWait(builder.build().execute(std::move(input)));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<clientruntime::HTTPRequest>> sent_;
};

} // namespace sdkruntime::testsupport
