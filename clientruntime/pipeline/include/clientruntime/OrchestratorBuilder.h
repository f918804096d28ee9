#pragma once

#include "clientruntime/ContextBuilder.h"
#include "clientruntime/Orchestrator.h"
#include "clientruntime/RequestMessageSerializer.h"
#include "clientruntime/ResponseMessageDeserializer.h"

#include "platform/logging/LoggingSystem.h"

#include <concepts>
#include <memory>
#include <utility>

namespace clientruntime {

// Assembles an operation's Orchestrator step by step; every setter returns the builder. Interceptors are added to
// interceptors(). build() fills in what was left unset (no retry strategy: one attempt; nothing retried; no auth
// scheme, so every attempt fails "auth scheme could not be selected"; endpoint and signer leaving the request as it
// is) and stops the program when deserialize, telemetry or executeRequest is missing. Not consumed by build(): each
// orchestrator keeps its own copy of the parts (the Context, the telemetry and the steps shared by reference).
// Confined to the task that assembles the operation.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
class OrchestratorBuilder {
public:
    using OrchestratorType = Orchestrator<InputType, OutputType, RequestType, ResponseType>;
    using Parts = typename OrchestratorType::Parts;
    using Serialize = typename OrchestratorType::Serialize;
    using Deserialize = typename OrchestratorType::Deserialize;
    using RequestBuilderType = typename OrchestratorType::RequestBuilderType;

    OrchestratorBuilder() {
        parts_.attributes = ContextBuilder().build();
        parts_.serialize = [](const InputType &, RequestBuilderType &, Context &) {};
    }

    [[nodiscard]] Interceptors<InputType, OutputType, RequestType, ResponseType> &interceptors() {
        return parts_.interceptors;
    }

    OrchestratorBuilder &attributes(std::shared_ptr<Context> attributes) {
        parts_.attributes = std::move(attributes);
        return *this;
    }

    // Appends to the serialisers, which run in registration order; the first failure ends the chain.
    OrchestratorBuilder &serialize(Serialize serializer) {
        if (!serializerGiven_) {
            // The first one alone: chained after the no-op, it would cost a call and a closure more.
            parts_.serialize = std::move(serializer);
            serializerGiven_ = true;
            return *this;
        }
        parts_.serialize = [previous = std::move(parts_.serialize), next = std::move(serializer)](
                               const InputType &input, RequestBuilderType &builder, Context &attributes) {
            previous(input, builder, attributes);
            next(input, builder, attributes);
        };
        return *this;
    }
    template <RequestMessageSerializer Serializer>
    requires std::same_as<typename Serializer::InputType, InputType> &&
        std::same_as<typename Serializer::RequestType, RequestType>
            OrchestratorBuilder &serialize(Serializer serializer) {
        return serialize(Serialize([serializer = std::move(serializer)](
                                       const InputType &input, RequestBuilderType &builder, Context &attributes) {
            serializer.apply(input, builder, attributes);
        }));
    }

    OrchestratorBuilder &deserialize(Deserialize deserializer) {
        parts_.deserialize = std::move(deserializer);
        return *this;
    }
    template <ResponseMessageDeserializer Deserializer>
    requires std::same_as<typename Deserializer::OutputType, OutputType> &&
        std::same_as<typename Deserializer::ResponseType, ResponseType>
            OrchestratorBuilder &deserialize(Deserializer deserializer) {
        return deserialize(
            Deserialize([deserializer = std::move(deserializer)](
                            std::shared_ptr<ResponseType> response, std::shared_ptr<Context> attributes) {
                return deserializer.deserialize(std::move(response), std::move(attributes));
            }));
    }

    OrchestratorBuilder &retryStrategy(std::shared_ptr<RetryStrategy> strategy) {
        parts_.retryStrategy = std::move(strategy);
        return *this;
    }
    OrchestratorBuilder &retryErrorInfoProvider(typename OrchestratorType::RetryErrorInfoProviderFunction provider) {
        parts_.retryErrorInfoProvider = std::move(provider);
        return *this;
    }
    OrchestratorBuilder &telemetry(std::shared_ptr<OrchestratorTelemetry> telemetry) {
        parts_.telemetry = std::move(telemetry);
        return *this;
    }

    OrchestratorBuilder &selectAuthScheme(std::shared_ptr<SelectAuthScheme> step) {
        parts_.selectAuthScheme = std::move(step);
        return *this;
    }
    OrchestratorBuilder &selectAuthScheme(WrappedSelectAuthScheme::Closure closure) {
        return selectAuthScheme(std::make_shared<WrappedSelectAuthScheme>(std::move(closure)));
    }
    OrchestratorBuilder &applyEndpoint(std::shared_ptr<ApplyEndpoint<RequestType>> step) {
        parts_.applyEndpoint = std::move(step);
        return *this;
    }
    OrchestratorBuilder &applyEndpoint(typename WrappedApplyEndpoint<RequestType>::Closure closure) {
        return applyEndpoint(std::make_shared<WrappedApplyEndpoint<RequestType>>(std::move(closure)));
    }
    OrchestratorBuilder &applySigner(std::shared_ptr<ApplySigner<RequestType>> step) {
        parts_.applySigner = std::move(step);
        return *this;
    }
    OrchestratorBuilder &applySigner(typename WrappedApplySigner<RequestType>::Closure closure) {
        return applySigner(std::make_shared<WrappedApplySigner<RequestType>>(std::move(closure)));
    }
    OrchestratorBuilder &executeRequest(std::shared_ptr<ExecuteRequest<RequestType, ResponseType>> step) {
        parts_.executeRequest = std::move(step);
        return *this;
    }
    OrchestratorBuilder &executeRequest(typename WrappedExecuteRequest<RequestType, ResponseType>::Closure closure) {
        return executeRequest(std::make_shared<WrappedExecuteRequest<RequestType, ResponseType>>(std::move(closure)));
    }

    // The clock that times the call's steps (seconds since the start of 2001; the system's by default).
    OrchestratorBuilder &clock(typename OrchestratorType::Clock clock) {
        parts_.clock = std::move(clock);
        parts_.clockGiven = true;
        return *this;
    }

    [[nodiscard]] OrchestratorType build() const & { return complete(Parts(parts_)); }
    // As build(), the parts moved out rather than copied: the builder is left with none.
    [[nodiscard]] OrchestratorType build() && { return complete(std::move(parts_)); }

private:
    [[nodiscard]] static OrchestratorType complete(Parts parts) {
        require(static_cast<bool>(parts.deserialize), "deserialize");
        require(static_cast<bool>(parts.telemetry), "telemetry");
        require(static_cast<bool>(parts.executeRequest), "executeRequest");
        if (!parts.retryErrorInfoProvider) {
            parts.retryErrorInfoProvider = [](const std::exception_ptr &) { return std::optional<RetryErrorInfo>(); };
        }
        if (!parts.selectAuthScheme) {
            parts.selectAuthScheme = std::make_shared<WrappedSelectAuthScheme>(
                [](std::shared_ptr<Context>) -> platform::async::Task<std::optional<SelectedAuthScheme>> {
                    co_return std::nullopt;
                });
        }
        using Unchanged = platform::async::Task<std::shared_ptr<RequestType>>;
        auto unchanged = [](std::shared_ptr<RequestType> request,
                            std::optional<SelectedAuthScheme>,
                            std::shared_ptr<Context>) -> Unchanged { co_return request; };
        if (!parts.applyEndpoint) {
            parts.applyEndpoint = std::make_shared<WrappedApplyEndpoint<RequestType>>(unchanged);
        }
        if (!parts.applySigner) {
            parts.applySigner = std::make_shared<WrappedApplySigner<RequestType>>(unchanged);
        }
        return OrchestratorType(std::move(parts));
    }

    static void require(bool set, const char *field) {
        if (!set) {
            platform::logging::fatalError(std::string("OrchestratorBuilder.build() needs ") + field);
        }
    }

    Parts parts_;
    // Whether serialize() was given a serialiser: until then parts_.serialize is the no-op.
    bool serializerGiven_ = false;
};

} // namespace clientruntime
