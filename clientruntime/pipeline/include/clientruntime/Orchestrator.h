#pragma once

#include "clientruntime/ApplyEndpoint.h"
#include "clientruntime/ApplySigner.h"
#include "clientruntime/AttributeKey.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/ClientSideRateLimiter.h"
#include "clientruntime/DefaultInterceptorContext.h"
#include "clientruntime/ExecuteRequest.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/Interceptors.h"
#include "clientruntime/OrchestratorTelemetry.h"
#include "clientruntime/RetryErrorInfo.h"
#include "clientruntime/RetryStrategy.h"
#include "clientruntime/SelectAuthScheme.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Awaits the dispatch of |hook| over `interceptors` with `context`, unless no interceptor has it: a dispatch of
// nothing would still be a coroutine frame.
#define CLIENTRUNTIME_RUN_HOOK(hook)                                                                                   \
    do {                                                                                                               \
        if (interceptors.has(InterceptorsType::HookIndex::hook)) {                                                     \
            co_await interceptors.hook(context);                                                                       \
        }                                                                                                              \
    } while (false)

namespace clientruntime {

// Runs one operation from input to output: the interceptors' hooks in their order, serialisation, the retry loop
// and, in each attempt, auth-scheme selection, endpoint, signing, transmission and deserialisation, recording the
// operation's telemetry. Made by OrchestratorBuilder; immutable, and its copies share their parts, which each call
// holds while it runs. Any number of calls at once: a call's state lives in its own interceptor context.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
class Orchestrator {
public:
    using ContextType = DefaultInterceptorContext<InputType, OutputType, RequestType, ResponseType>;
    using InterceptorsType = Interceptors<InputType, OutputType, RequestType, ResponseType>;
    using RequestBuilderType = typename RequestType::RequestBuilderType;
    using Serialize = std::function<void(const InputType &, RequestBuilderType &, Context &)>;
    using Deserialize =
        std::function<platform::async::Task<OutputType>(std::shared_ptr<ResponseType>, std::shared_ptr<Context>)>;
    using RetryErrorInfoProviderFunction = std::function<std::optional<RetryErrorInfo>(const std::exception_ptr &)>;
    // Seconds since the start of 2001.
    using Clock = std::function<double()>;

    struct Parts {
        InterceptorsType interceptors;
        std::shared_ptr<Context> attributes;
        Serialize serialize;
        Deserialize deserialize;
        std::shared_ptr<RetryStrategy> retryStrategy; // null: one attempt, no token
        RetryErrorInfoProviderFunction retryErrorInfoProvider;
        std::shared_ptr<OrchestratorTelemetry> telemetry;
        std::shared_ptr<SelectAuthScheme> selectAuthScheme;
        std::shared_ptr<ApplyEndpoint<RequestType>> applyEndpoint;
        std::shared_ptr<ApplySigner<RequestType>> applySigner;
        std::shared_ptr<ExecuteRequest<RequestType, ResponseType>> executeRequest;
        Clock clock = ClientSideRateLimiter::referenceDateNow;
        // Whether |clock| is one given to the builder rather than the system's.
        bool clockGiven = false;
        // Whether the steps are timed: unless the clock is the system's and the telemetry records no duration, in
        // which case nothing could see the readings. Set by the constructor.
        bool timed = true;
    };

    explicit Orchestrator(Parts parts) : parts_(std::make_shared<const Parts>(timing(std::move(parts)))) {}

    [[nodiscard]] const Parts &parts() const { return *parts_; }

    // The output of a successful call, or its final error thrown.
    [[nodiscard]] platform::async::Task<OutputType> execute(InputType input) const {
        return run(parts_, std::move(input));
    }

    // The request the call would send after the readBeforeTransmit hooks, with endpoint and signature, unsent. No
    // telemetry, retry, transmission or completion hook; any failure is thrown at once.
    [[nodiscard]] platform::async::Task<std::shared_ptr<RequestType>> presignRequest(InputType input) const {
        return presign(parts_, std::move(input));
    }

private:
    static Parts timing(Parts parts) {
        parts.timed = parts.clockGiven || !parts.telemetry || parts.telemetry->recordsDurations();
        return parts;
    }

    // A reading of the clock for a duration; 0 when the steps are not timed (a reading of the system's clock costs
    // more than the rest of a step's bookkeeping).
    static double now(const Parts &p) { return p.timed ? p.clock() : 0.0; }

    static void store(ContextType &context) { context.updateResult(std::current_exception()); }

    static void serialise(const Parts &p, ContextType &context, const std::shared_ptr<TelemetryContext> &telemetry) {
        // Read in place: a hook may have replaced it, but none runs until the request is stored.
        const InputType &input = context.input();
        RequestBuilderType builder;
        const double start = now(p);
        p.serialize(input, builder, *context.getAttributes());
        if (telemetry) {
            const OrchestratorTelemetry &t = *p.telemetry;
            t.serializationDuration()->record(now(p) - start, t.metricsAttributes(), telemetry);
        }
        context.updateRequest(builder.build());
    }

    static platform::async::Task<OutputType> run(std::shared_ptr<const Parts> parts, InputType input) {
        const Parts &p = *parts;
        const OrchestratorTelemetry &t = *p.telemetry;
        const std::shared_ptr<TelemetryContext> operationContext = t.contextManager()->current();
        const std::shared_ptr<Tracer> tracer = t.tracerProvider()->getTracer(t.tracerScope(), t.tracerAttributes());
        const std::shared_ptr<TraceSpan> span =
            tracer->createSpan(t.spanName(), t.spanAttributes(), SpanKind::internal, operationContext);
        const double start = now(p);
        const auto context = std::make_shared<ContextType>(std::move(input), p.attributes);
        const auto &interceptors = p.interceptors;

        try {
            CLIENTRUNTIME_RUN_HOOK(readBeforeExecution);
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeSerialization);
            CLIENTRUNTIME_RUN_HOOK(readBeforeSerialization);
            serialise(p, *context, operationContext);
            CLIENTRUNTIME_RUN_HOOK(readAfterSerialization);
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeRetryLoop);
            if (p.retryStrategy) {
                co_await retryLoop(p, context);
            } else {
                co_await attempt(p, context, 1);
            }
        } catch (...) {
            store(*context);
        }

        try {
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeCompletion);
        } catch (...) {
            store(*context);
        }
        try {
            CLIENTRUNTIME_RUN_HOOK(readAfterExecution);
        } catch (...) {
            store(*context);
        }
        std::optional<OutputType> output;
        std::exception_ptr error;
        try {
            output.emplace(context->getOutput());
        } catch (...) {
            error = std::current_exception();
            t.rpcErrors()->add(1, t.metricsAttributes(), t.contextManager()->current());
        }
        t.rpcCallDuration()->record(now(p) - start, t.metricsAttributes(), operationContext);
        span->end();
        if (error) {
            std::rethrow_exception(error);
        }
        co_return std::move(*output);
    }

    // Leaves the outcome in the context's result; throws only what keeps it from making an attempt.
    static platform::async::Task<void> retryLoop(const Parts &p, std::shared_ptr<ContextType> context) {
        std::string partition = partitionID(*context->getAttributes()).value_or("");
        if (partition.empty()) {
            partition = context->getRequest()->host();
        }
        if (partition.empty()) {
            throw ClientError::unknownError("Retry partition ID could not be determined");
        }
        const std::shared_ptr<RetryToken> token = co_await p.retryStrategy->acquireInitialRetryToken(partition);
        for (std::int64_t attemptNumber = 1;; ++attemptNumber) {
            // Every attempt starts from the request as it stood before the first.
            std::shared_ptr<RequestType> copy = context->getRequest()->toBuilder()->build();
            co_await attempt(p, context, attemptNumber);
            std::exception_ptr error;
            try {
                (void)context->getOutput();
            } catch (...) {
                error = std::current_exception();
            }
            if (!error) {
                co_await p.retryStrategy->recordSuccess(token);
                co_return;
            }
            const std::optional<RetryErrorInfo> errorInfo = p.retryErrorInfoProvider(error);
            if (!errorInfo || !rewound(copy->body())) {
                co_return;
            }
            bool mayRetry = true;
            try {
                co_await p.retryStrategy->refreshRetryTokenForRetry(token, *errorInfo);
            } catch (...) {
                mayRetry = false; // the attempt's error stays the result
            }
            if (!mayRetry) {
                co_return;
            }
            context->updateRequest(std::move(copy));
        }
    }

    // Whether |body| can be sent again; a stream is seeked back to its start here.
    static bool rewound(const ByteStream &body) {
        if (body.kind() != ByteStream::Case::stream) {
            return true;
        }
        const std::shared_ptr<Stream> stream = body.stream();
        if (!stream->isSeekable()) {
            return false;
        }
        try {
            stream->seek(0);
        } catch (...) {
            return false;
        }
        return true;
    }

    // Never throws: a failure becomes the result, and the attempt still completes.
    static platform::async::Task<void>
    attempt(const Parts &p, std::shared_ptr<ContextType> context, std::int64_t attemptNumber) {
        const OrchestratorTelemetry &t = *p.telemetry;
        const auto &interceptors = p.interceptors;
        const std::shared_ptr<TelemetryContext> attemptContext = t.contextManager()->current();
        const std::shared_ptr<Tracer> tracer = t.tracerProvider()->getTracer(t.tracerScope(), t.tracerAttributes());
        t.rpcAttempts()->add(1, t.metricsAttributes(), attemptContext);
        const std::shared_ptr<TraceSpan> span = tracer->createSpan(
            "Attempt-" + std::to_string(attemptNumber), t.spanAttributes(), SpanKind::internal, attemptContext);
        const double start = now(p);

        try {
            CLIENTRUNTIME_RUN_HOOK(readBeforeAttempt);

            double stepStart = now(p);
            const std::optional<SelectedAuthScheme> scheme =
                co_await p.selectAuthScheme->select(context->getAttributes());
            if (!scheme) {
                throw ClientError::authError("auth scheme could not be selected");
            }
            const Attributes withScheme = t.metricsAttributesWithScheme(scheme->schemeID);
            t.resolveIdentityDuration()->record(now(p) - stepStart, withScheme, attemptContext);

            stepStart = now(p);
            std::shared_ptr<RequestType> request =
                co_await p.applyEndpoint->apply(context->getRequest(), scheme, context->getAttributes());
            t.resolveEndpointDuration()->record(now(p) - stepStart, t.metricsAttributes(), attemptContext);
            context->updateRequest(std::move(request));

            CLIENTRUNTIME_RUN_HOOK(modifyBeforeSigning);
            CLIENTRUNTIME_RUN_HOOK(readBeforeSigning);

            stepStart = now(p);
            request = co_await p.applySigner->apply(context->getRequest(), scheme, context->getAttributes());
            t.signingDuration()->record(now(p) - stepStart, withScheme, attemptContext);
            context->updateRequest(std::move(request));

            CLIENTRUNTIME_RUN_HOOK(readAfterSigning);
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeTransmit);
            CLIENTRUNTIME_RUN_HOOK(readBeforeTransmit);

            context->updateResponse(
                co_await p.executeRequest->execute(context->getRequest(), context->getAttributes()));

            CLIENTRUNTIME_RUN_HOOK(readAfterTransmit);
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeDeserialization);
            CLIENTRUNTIME_RUN_HOOK(readBeforeDeserialization);

            stepStart = now(p);
            OutputType output = co_await p.deserialize(context->getResponse(), context->getAttributes());
            t.deserializationDuration()->record(now(p) - stepStart, t.metricsAttributes(), attemptContext);
            context->updateOutput(std::move(output));

            CLIENTRUNTIME_RUN_HOOK(readAfterDeserialization);
        } catch (...) {
            store(*context);
        }
        try {
            CLIENTRUNTIME_RUN_HOOK(modifyBeforeAttemptCompletion);
        } catch (...) {
            store(*context);
        }
        try {
            CLIENTRUNTIME_RUN_HOOK(readAfterAttempt);
        } catch (...) {
            store(*context);
        }
        t.rpcAttemptDuration()->record(now(p) - start, t.metricsAttributes(), attemptContext);
        span->end();
    }

    static platform::async::Task<std::shared_ptr<RequestType>>
    presign(std::shared_ptr<const Parts> parts, InputType input) {
        const Parts &p = *parts;
        const auto &interceptors = p.interceptors;
        const auto context = std::make_shared<ContextType>(std::move(input), p.attributes);
        CLIENTRUNTIME_RUN_HOOK(readBeforeExecution);
        CLIENTRUNTIME_RUN_HOOK(modifyBeforeSerialization);
        CLIENTRUNTIME_RUN_HOOK(readBeforeSerialization);
        serialise(p, *context, nullptr);
        CLIENTRUNTIME_RUN_HOOK(readAfterSerialization);
        CLIENTRUNTIME_RUN_HOOK(modifyBeforeRetryLoop);
        CLIENTRUNTIME_RUN_HOOK(readBeforeAttempt);
        const std::optional<SelectedAuthScheme> scheme = co_await p.selectAuthScheme->select(context->getAttributes());
        context->updateRequest(
            co_await p.applyEndpoint->apply(context->getRequest(), scheme, context->getAttributes()));
        CLIENTRUNTIME_RUN_HOOK(modifyBeforeSigning);
        CLIENTRUNTIME_RUN_HOOK(readBeforeSigning);
        context->updateRequest(co_await p.applySigner->apply(context->getRequest(), scheme, context->getAttributes()));
        CLIENTRUNTIME_RUN_HOOK(readAfterSigning);
        CLIENTRUNTIME_RUN_HOOK(modifyBeforeTransmit);
        CLIENTRUNTIME_RUN_HOOK(readBeforeTransmit);
        co_return context->getRequest();
    }

    std::shared_ptr<const Parts> parts_;
};

} // namespace clientruntime

#undef CLIENTRUNTIME_RUN_HOOK
