#include "clientruntime/OrchestratorBuilder.h"

#include "clientruntime/RetryError.h"

#include "support/PipelineFixture.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::async::syncWait;
using platform::async::Task;

// A retry strategy that counts what it is asked and lets every failure be retried up to |retries| times.
class CountingStrategy final : public RetryStrategy {
public:
    struct Token final : RetryToken {
        std::int64_t retryCount() const override { return retries; }
        std::int64_t retries = 0;
    };

    Task<std::shared_ptr<RetryToken>> acquireInitialRetryToken(std::string tokenScope) override {
        scopes.push_back(tokenScope);
        co_return std::make_shared<Token>();
    }
    Task<void> refreshRetryTokenForRetry(std::shared_ptr<RetryToken> token, RetryErrorInfo) override {
        ++refreshes;
        auto &own = static_cast<Token &>(*token);
        if (++own.retries > retries) {
            throw RetryError::maxAttemptsReached();
        }
        co_return;
    }
    Task<void> recordSuccess(std::shared_ptr<RetryToken>) override {
        ++successes;
        co_return;
    }

    std::int64_t retries = 2;
    std::vector<std::string> scopes;
    int refreshes = 0;
    int successes = 0;
};

TEST(OrchestratorBuilder, SerialisersRunInOrderUntilOneFailsAndTheLastDeserialiserWins) {
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "the first fails" : "both run");
        Operation operation;
        Builder builder = operation.builder(); // its own serialiser first
        builder.serialize([&](const Input &, HTTPRequestBuilder &request, clientruntime::Context &) {
            operation.trace->add("second");
            if (firstFails) {
                throw Failure("second");
            }
            request.withHeader("x-second", "1");
        });
        builder.serialize(
            [&](const Input &, HTTPRequestBuilder &, clientruntime::Context &) { operation.trace->add("third"); });
        builder.deserialize([](std::shared_ptr<Response>, std::shared_ptr<clientruntime::Context>) -> Task<Output> {
            co_return Output{"the second deserialiser"};
        });
        if (firstFails) {
            EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
            const auto trace = operation.trace->entries();
            EXPECT_EQ(
                std::vector<std::string>(trace.begin(), trace.begin() + 2),
                (std::vector<std::string>{"serialize", "second"}));
            EXPECT_EQ(std::count(trace.begin(), trace.end(), "third"), 0);
        } else {
            EXPECT_EQ(syncWait(builder.build().execute(Input{"r"})).value, "the second deserialiser");
            const auto trace = operation.trace->entries();
            EXPECT_EQ(
                std::vector<std::string>(trace.begin(), trace.begin() + 3),
                (std::vector<std::string>{"serialize", "second", "third"}));
        }
    }
}

TEST(OrchestratorBuilder, FillsInWhatWasLeftUnset) {
    // Only what build() requires: one attempt, no scheme, so the attempt fails before it is sent.
    Operation operation;
    Builder minimal;
    minimal.telemetry(std::make_shared<OrchestratorTelemetry>(operation.provider, rpcAttributes(), "sync"))
        .deserialize([](std::shared_ptr<Response>, std::shared_ptr<clientruntime::Context>) -> Task<Output> {
            co_return Output{};
        })
        .executeRequest(
            [&](std::shared_ptr<Request>, std::shared_ptr<clientruntime::Context>) -> Task<std::shared_ptr<Response>> {
                ++operation.sent;
                co_return std::make_shared<Response>();
            });
    try {
        (void)syncWait(minimal.build().execute(Input{"r"}));
        ADD_FAILURE() << "succeeded";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.message(), "auth scheme could not be selected");
    }
    EXPECT_EQ(operation.sent, 0);

    // Without endpoint and signer steps the serialised request itself is sent; without a classifier nothing is
    // retried, though the strategy's token is acquired.
    Operation unchanged;
    std::shared_ptr<Request> serialised;
    std::shared_ptr<Request> sent;
    auto strategy = std::make_shared<CountingStrategy>();
    Builder builder;
    builder.telemetry(std::make_shared<OrchestratorTelemetry>(unchanged.provider, rpcAttributes(), "sync"))
        .serialize(
            [](const Input &, HTTPRequestBuilder &request, clientruntime::Context &) { request.withHost("h.example"); })
        .selectAuthScheme([](std::shared_ptr<clientruntime::Context>) -> Task<std::optional<SelectedAuthScheme>> {
            co_return SelectedAuthScheme{"wrenfold.api#noAuth", nullptr, std::nullopt, nullptr};
        })
        .retryStrategy(strategy)
        .deserialize([](std::shared_ptr<Response>, std::shared_ptr<clientruntime::Context>) -> Task<Output> {
            throw Failure("deserialize");
            co_return Output{};
        })
        .executeRequest(
            [&](std::shared_ptr<Request> request,
                std::shared_ptr<clientruntime::Context>) -> Task<std::shared_ptr<Response>> {
                sent = request;
                co_return std::make_shared<Response>();
            });
    builder.interceptors().addReadAfterSerialization(
        [&](std::shared_ptr<AfterSerialization<Input, Output, Request, Response>> context) -> Task<void> {
            serialised = context->getRequest();
            co_return;
        });
    EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
    EXPECT_EQ(sent, serialised);
    EXPECT_EQ(strategy->scopes, (std::vector<std::string>{"h.example"}));
    EXPECT_EQ(strategy->refreshes, 0);
    EXPECT_EQ(strategy->successes, 0);
}

TEST(OrchestratorBuilder, EachClosureAdapterPassesItsArgumentsAndItsFailure) {
    const auto attributes = ContextBuilder().build();
    const auto request = HTTPRequestBuilder().withHost("a.example").build();
    const SelectedAuthScheme scheme{"wrenfold.auth#sigv4", nullptr, Attributes(), nullptr};

    WrappedSelectAuthScheme select(
        [&](std::shared_ptr<clientruntime::Context> given) -> Task<std::optional<SelectedAuthScheme>> {
            EXPECT_EQ(given, attributes);
            co_return scheme;
        });
    EXPECT_EQ(syncWait(select.select(attributes))->schemeID, "wrenfold.auth#sigv4");

    for (const bool endpoint : {true, false}) {
        auto closure = [&](std::shared_ptr<Request> r,
                           std::optional<SelectedAuthScheme> s,
                           std::shared_ptr<clientruntime::Context> a) -> Task<std::shared_ptr<Request>> {
            EXPECT_EQ(r, request);
            EXPECT_EQ(s->schemeID, scheme.schemeID);
            EXPECT_EQ(a, attributes);
            co_return r->toBuilder()->withPath("/done").build();
        };
        const auto result = endpoint
                                ? syncWait(WrappedApplyEndpoint<Request>(closure).apply(request, scheme, attributes))
                                : syncWait(WrappedApplySigner<Request>(closure).apply(request, scheme, attributes));
        EXPECT_EQ(result->path(), "/done");
    }

    WrappedExecuteRequest<Request, Response> failing(
        [&](std::shared_ptr<Request> r, std::shared_ptr<clientruntime::Context> a) -> Task<std::shared_ptr<Response>> {
            EXPECT_EQ(r, request);
            EXPECT_EQ(a, attributes);
            throw Failure("engine");
            co_return nullptr;
        });
    EXPECT_THROW((void)syncWait(failing.execute(request, attributes)), Failure);

    // Through an orchestrator, the engine's failure is the call's, the same error.
    Operation operation;
    Builder builder = operation.builder();
    builder.executeRequest(std::make_shared<WrappedExecuteRequest<Request, Response>>(
        [](std::shared_ptr<Request>, std::shared_ptr<clientruntime::Context>) -> Task<std::shared_ptr<Response>> {
            throw Failure("engine");
            co_return nullptr;
        }));
    try {
        (void)syncWait(builder.build().execute(Input{"r"}));
        ADD_FAILURE() << "succeeded";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.where, "engine");
    }
}

TEST(OrchestratorBuilder, AChangeAfterBuildDoesNotReachTheOrchestratorBuiltBefore) {
    Operation operation;
    Builder builder = operation.builder();
    const auto before = builder.build();
    int late = 0;
    builder.interceptors().addReadBeforeExecution(
        [&late](std::shared_ptr<BeforeSerialization<Input, Output, Request, Response>>) -> Task<void> {
            ++late;
            co_return;
        });
    builder.deserialize([](std::shared_ptr<Response>, std::shared_ptr<clientruntime::Context>) -> Task<Output> {
        co_return Output{"later"};
    });
    EXPECT_EQ(syncWait(before.execute(Input{"r"})).value, "/r signed=yes");
    EXPECT_EQ(late, 0);
    EXPECT_EQ(syncWait(builder.build().execute(Input{"r"})).value, "later");
    EXPECT_EQ(late, 1);
}

TEST(InterceptorContext, KeepsWhatEachStageStoredAndSharesOneAttributeBag) {
    const auto attributes = ContextBuilder().build();
    CallContext context(Input{"first"}, attributes);
    EXPECT_EQ(context.getInput().name, "first");
    EXPECT_EQ(context.getOptionalRequest(), nullptr);
    EXPECT_EQ(context.getOptionalResponse(), nullptr);
    try {
        (void)context.getOutput();
        ADD_FAILURE() << "an output without a result";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::unknownError);
    }
    const Input copy = context.getInput();
    context.updateInput(Input{"second"});
    EXPECT_EQ(copy.name, "first");
    EXPECT_EQ(context.getInput().name, "second");
    EXPECT_EQ(context.getAttributes(), attributes);

    // A stored error is thrown as the very object each time; an output replaces it.
    context.updateResult(std::make_exception_ptr(Failure("stored")));
    const Failure *seen = nullptr;
    for (int i = 0; i < 2; ++i) {
        try {
            (void)context.getOutput();
        } catch (const Failure &failure) {
            EXPECT_TRUE(seen == nullptr || seen == &failure);
            seen = &failure;
        }
    }
    ASSERT_NE(seen, nullptr);
    context.updateOutput(Output{"now"});
    EXPECT_EQ(context.getOutput().value, "now");
}

TEST(InterceptorContext, TheHooksSeeTheExecutionsStateThroughTheirViews) {
    // A serialisation failure: readAfterExecution finds no request and the failure as the output.
    {
        Operation operation;
        operation.failAt = "serialize";
        Builder builder = operation.builder();
        bool checked = false;
        builder.interceptors().addReadAfterExecution(
            [&](std::shared_ptr<Finalization<Input, Output, Request, Response>> context) -> Task<void> {
                EXPECT_EQ(context->getOptionalRequest(), nullptr);
                EXPECT_THROW((void)context->getOutput(), Failure);
                checked = true;
                co_return;
            });
        EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
        EXPECT_TRUE(checked);
    }
    // The second attempt fails before sending: its readAfterAttempt still sees the first attempt's response; an
    // attribute set in one hook is seen by later ones and by the steps.
    Operation operation;
    auto strategy = std::make_shared<CountingStrategy>();
    Builder builder = operation.builder();
    builder.retryStrategy(strategy).retryErrorInfoProvider(
        [](const std::exception_ptr &) { return std::optional<RetryErrorInfo>(RetryErrorInfo{}); });
    const AttributeKey<std::string> mark("mark");
    int attempt = 0;
    builder.interceptors().addReadBeforeAttempt(
        [&](std::shared_ptr<AfterSerialization<Input, Output, Request, Response>> context) -> Task<void> {
            context->getAttributes()->set(mark, "set in attempt " + std::to_string(++attempt));
            if (attempt == 2) {
                throw Failure("second attempt");
            }
            co_return;
        });
    builder.interceptors().addModifyBeforeAttemptCompletion(
        [&](std::shared_ptr<MutableOutputAfterAttempt<Input, Output, Request, Response>>) -> Task<void> {
            if (attempt == 1) {
                throw Failure("first attempt"); // retried
            }
            co_return;
        });
    std::vector<std::string> responses;
    builder.interceptors().addReadAfterAttempt(
        [&](std::shared_ptr<AfterAttempt<Input, Output, Request, Response>> context) -> Task<void> {
            responses.push_back(context->getOptionalResponse() ? "response" : "none");
            EXPECT_EQ(context->getAttributes()->get(mark), "set in attempt " + std::to_string(attempt));
            co_return;
        });
    strategy->retries = 1;
    EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
    EXPECT_EQ(responses, (std::vector<std::string>{"response", "response"}));
    EXPECT_EQ(operation.sent, 1);
}

} // namespace
