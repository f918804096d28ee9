/*
 * Checks how a list of interceptors dispatches its hooks, which hooks an entry keeps, and how
 * interceptors that see std::any values join a typed operation. Interceptors append to a trace or
 * a vector of counts behind a shared pointer; the test waits for the dispatch with syncWait and
 * then compares what was recorded. Errors superseded by a later one are observed through a
 * recording log handler that the fixture installs. CLIENTRUNTIME_INTERCEPTOR_HOOKS expands a macro
 * for each hook, so that a test can register, run or check the hooks by name.
 */
#include "clientruntime/Interceptors.h"

#include "clientruntime/ErasedInterceptorContext.h"
#include "clientruntime/StandardLogAgent.h"

#include "support/PipelineFixture.h"

#include "platform/async/SyncWait.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::async::syncWait;
using platform::async::Task;
using platform::logging::Level;
using platform::logging::LoggingSystem;
using List = Interceptors<Input, Output, Request, Response>;

// The logger is optional: without it a dispatch has nowhere to report superseded errors, and one
// of the cases below relies on that. Its label is the one loggedErrors expects.
std::shared_ptr<CallContext> newContext(bool withLogger) {
    ContextBuilder builder;
    auto attributes = builder.build();
    if (withLogger) {
        attributes->set(kLoggerKey, std::make_shared<StandardLogAgent>("Interceptors"));
    }
    return std::make_shared<CallContext>(Input{"in"}, attributes);
}

// An entry that traces |name| at readBeforeTransmit and fails there with Failure(name) when asked.
AnyInterceptor<Input, Output, Request, Response>
entry(const std::shared_ptr<Trace> &trace, std::string name, bool fails) {
    // The coroutine reads its captures through the closure, not from copies in its own frame, so
    // the entry has to live until the task is done. The name is traced before the throw, which is
    // why a failing entry still counts as run.
    return {.readBeforeTransmit = [trace, name, fails](std::shared_ptr<CallContext>) -> Task<void> {
        trace->add(name);
        if (fails) {
            throw Failure(name);
        }
        co_return;
    }};
}

// The logging system is shared by the whole process, so it is reset on both sides of a test. The
// installed factory captures this and reads handler_ on each call, which lets a test swap in a new
// handler; the reset in TearDown keeps the factory from outliving the fixture.
class InterceptorsDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        LoggingSystem::resetForTesting();
        LoggingSystem::bootstrap([this](const std::string &) { return handler_; });
    }
    void TearDown() override { LoggingSystem::resetForTesting(); }

    // Checks level and label while collecting the messages. The handler is created at trace level,
    // so a stray entry of lower severity would fail here and not be filtered away.
    [[nodiscard]] std::vector<std::string> loggedErrors() const {
        std::vector<std::string> out;
        for (const auto &entry : handler_->entries()) {
            EXPECT_EQ(entry.level, Level::error);
            EXPECT_EQ(entry.label, "Interceptors");
            out.push_back(entry.message);
        }
        return out;
    }

    std::shared_ptr<testsupport::RecordingHandler> handler_ =
        std::make_shared<testsupport::RecordingHandler>(Level::trace);
};

TEST_F(InterceptorsDispatch, RunsEveryEntryInOrderFailsWithTheLastErrorAndLogsEachSupersededOneOnce) {
    struct Case {
        const char *name;
        std::vector<bool> fails;
        bool withLogger;
        const char *wantError; // nullptr: none
        std::vector<std::string> wantLogged;
    };
    // The last error is the one thrown, and each earlier one goes to the log. With e0 and e1
    // failing, e0 is logged and e1 thrown; a lone failure of e0 is thrown and leaves the log
    // empty.
    const Case cases[] = {
        {"empty", {}, true, nullptr, {}},
        {"A and B fail, C runs", {true, true, false}, true, "e1", {"failed at e0"}},
        {"only A fails", {true, false}, true, "e0", {}},
        {"all three fail", {true, true, true}, true, "e2", {"failed at e0", "failed at e1"}},
        {"no logger: the superseded vanish", {true, true, true}, false, "e2", {}},
        {"none fails", {false, false}, true, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handler keeps the entries of one case out of the next. It must be in place
        // before newContext creates the logger for this case.
        handler_ = std::make_shared<testsupport::RecordingHandler>(Level::trace);
        const auto trace = std::make_shared<Trace>();
        List list;
        std::vector<std::string> wantTrace;
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            list.add(entry(trace, "e" + std::to_string(i), c.fails[i]));
            wantTrace.push_back("e" + std::to_string(i));
        }
        std::string failed;
        try {
            syncWait(list.readBeforeTransmit(newContext(c.withLogger)));
        } catch (const Failure &failure) {
            failed = failure.where;
        }
        EXPECT_EQ(failed, c.wantError ? c.wantError : "");
        EXPECT_EQ(trace->entries(), wantTrace);
        EXPECT_EQ(loggedErrors(), c.wantLogged);
    }
}

TEST_F(InterceptorsDispatch, AChangeBeforeAFailureStaysAndClosuresRunAtTheirHookOnly) {
    List list;
    auto replaced = HTTPRequestBuilder().withHost("replaced").build();
    list.addModifyBeforeTransmit(
        [replaced](std::shared_ptr<MutableRequest<Input, Output, Request, Response>> context) -> Task<void> {
            context->updateRequest(replaced);
            co_return;
        });
    list.addModifyBeforeTransmit([](std::shared_ptr<MutableRequest<Input, Output, Request, Response>>) -> Task<void> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the error
        // comes out of the task and not out of the call that creates it.
        throw Failure("second");
        co_return;
    });
    // Set by the third hook, so it also shows that the failure of the second did not stop the
    // list.
    bool onThePool = false;
    list.addModifyBeforeTransmit(
        [&onThePool](std::shared_ptr<MutableRequest<Input, Output, Request, Response>>) -> Task<void> {
            onThePool = platform::async::currentExecutor() == &platform::async::ThreadPool::shared();
            co_return;
        });
    const auto context = newContext(false);
    EXPECT_THROW(syncWait(list.modifyBeforeTransmit(context)), Failure);
    EXPECT_TRUE(onThePool) << "dispatched from the main thread, the hooks run on the thread pool";
    EXPECT_EQ(context->getOptionalRequest(), replaced);
    EXPECT_NO_THROW(syncWait(list.readBeforeTransmit(context))) << "the closures run at their own hook only";

    // One closure per hook, each at that hook only; an interceptor added twice runs twice.
    const auto trace = std::make_shared<Trace>();
    List hooks;
#define PIPELINETEST_REGISTER(hook, Hook, View)                                                                        \
    hooks.add##Hook([trace](std::shared_ptr<View<Input, Output, Request, Response>>) -> Task<void> {                   \
        trace->add(#hook);                                                                                             \
        co_return;                                                                                                     \
    });
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_REGISTER)
#undef PIPELINETEST_REGISTER
    const auto twice = std::make_shared<TraceInterceptor>(trace);
    hooks.add(twice).add(twice);
    const auto full = newContext(false);
    full->updateRequest(replaced);
    full->updateResponse(std::make_shared<Response>());
    full->updateOutput(Output{"o"});
// Three entries are due per hook: one from the closure registered for it and two from the
// interceptor added twice. Clearing first keeps earlier hooks out of the comparison, so a closure
// that ran at the wrong hook would show as an extra name.
#define PIPELINETEST_DISPATCH(hook, Hook, View)                                                                        \
    trace->clear();                                                                                                    \
    syncWait(hooks.hook(full));                                                                                        \
    EXPECT_EQ(trace->entries(), (std::vector<std::string>{#hook, #hook, #hook}));
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_DISPATCH)
#undef PIPELINETEST_DISPATCH
}

// A value interceptor that counts its own calls: a copy per hook keeps its count apart.
struct Counting : TypedInterceptor {
    explicit Counting(std::shared_ptr<std::vector<int>> seen) : seen(std::move(seen)) {}
    Task<void> readBeforeAttempt(std::shared_ptr<AfterSerialization<Input, Output, Request, Response>>) override {
        seen->push_back(++calls);
        co_return;
    }
    Task<void> readAfterAttempt(std::shared_ptr<AfterAttempt<Input, Output, Request, Response>>) override {
        seen->push_back(++calls);
        co_return;
    }
    // Copies share this vector, while calls is copied with the object. The numbers pushed
    // therefore tell copies apart: 1, 1 comes from two objects and 1, 2 from a single one.
    std::shared_ptr<std::vector<int>> seen;
    int calls = 0;
};

TEST(AnyInterceptor, AValueIsCopiedOnceAHookAndAReferenceIsOneObject) {
    const auto seen = std::make_shared<std::vector<int>>();
    const auto context = newContext(false);
    context->updateRequest(HTTPRequestBuilder().withHost("replaced").build());
    context->updateOutput(Output{"o"});

    // Boxing a value gives each hook its own copy. readBeforeAttempt pushes 1, readAfterAttempt
    // counts on another copy and pushes 1 too, and the second readBeforeAttempt returns to the
    // first copy and pushes 2.
    const auto byValue = AnyInterceptor<Input, Output, Request, Response>::of(Counting(seen));
    syncWait(byValue.run(&decltype(byValue)::readBeforeAttempt, context));
    syncWait(byValue.run(&decltype(byValue)::readAfterAttempt, context));
    syncWait(byValue.run(&decltype(byValue)::readBeforeAttempt, context));
    EXPECT_EQ(*seen, (std::vector<int>{1, 1, 2})) << "each hook's own copy";

    seen->clear();
    const auto shared = std::make_shared<Counting>(seen);
    const auto byReference = AnyInterceptor<Input, Output, Request, Response>::of(shared);
    syncWait(byReference.run(&decltype(byReference)::readBeforeAttempt, context));
    syncWait(byReference.run(&decltype(byReference)::readAfterAttempt, context));
    EXPECT_EQ(*seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(shared->calls, 2);

    // Every hook is present when boxed; field-wise, only those given.
#define PIPELINETEST_PRESENT(hook, Hook, View) EXPECT_TRUE(byValue.hook) << #hook;
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_PRESENT)
#undef PIPELINETEST_PRESENT
    int calls = 0;
    const AnyInterceptor<Input, Output, Request, Response> one{
        .readAfterAttempt = [&calls](std::shared_ptr<CallContext>) -> Task<void> {
            ++calls;
            co_return;
        }};
// Runs every hook although just one is set; an absent hook does nothing, so the count ends at 1.
#define PIPELINETEST_RUN(hook, Hook, View) syncWait(one.run(&decltype(one)::hook, context));
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_RUN)
#undef PIPELINETEST_RUN
    EXPECT_EQ(calls, 1);
}

// Counting, with a hook of its own besides: behind a std::shared_ptr<Counting>, the list cannot know it from the type.
struct CountingAlsoBeforeTransmit final : Counting {
    using Counting::Counting;
    Task<void> readBeforeTransmit(std::shared_ptr<AfterSerialization<Input, Output, Request, Response>>) override {
        // A negative number cannot be mistaken for a count, which starts at 1.
        seen->push_back(-1);
        co_return;
    }
};

TEST(AnyInterceptor, AListKeepsTheHooksATypedInterceptorOverridesAndEveryHookOfAnObjectOfAnotherType) {
    const auto seen = std::make_shared<std::vector<int>>();
    const std::set<std::string> overridden{"readBeforeAttempt", "readAfterAttempt"};
    List byValue;
    byValue.add(Counting(seen));
    List byReference;
    byReference.add(std::make_shared<Counting>(seen));
    List subclass;
    // This pointer has the same static type as the one above but points to a subclass, so the
    // overrides of Counting do not settle which hooks matter. The list keeps them all; with only
    // Counting's two, the subclass's readBeforeTransmit would be lost.
    subclass.add(std::shared_ptr<Counting>(std::make_shared<CountingAlsoBeforeTransmit>(seen)));
#define PIPELINETEST_KEPT(hook, Hook, View)                                                                            \
    EXPECT_EQ(byValue.has(List::HookIndex::hook), overridden.contains(#hook)) << #hook;                                \
    EXPECT_EQ(byReference.has(List::HookIndex::hook), overridden.contains(#hook)) << #hook;                            \
    EXPECT_TRUE(subclass.has(List::HookIndex::hook)) << #hook;
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_KEPT)
#undef PIPELINETEST_KEPT

    const auto context = newContext(false);
    context->updateRequest(HTTPRequestBuilder().withHost("h").build());
    syncWait(subclass.readBeforeTransmit(context));
    syncWait(byValue.readBeforeTransmit(context));
    syncWait(byValue.readBeforeAttempt(context));
    EXPECT_EQ(*seen, (std::vector<int>{-1, 1})) << "the subclass's own hook runs; an absent one does nothing";
}

TEST(AnyInterceptor, AnEntryKeepsWhatItsHooksCallForAsLongAsACopyOfItLives) {
    using Entry = AnyInterceptor<Input, Output, Request, Response>;
    const auto seen = std::make_shared<std::vector<int>>();
    const auto context = newContext(false);
    context->updateRequest(HTTPRequestBuilder().withHost("h").build());
    context->updateOutput(Output{"o"});
    std::optional<Entry> byValue;
    std::optional<Entry> byReference;
    // Watches the object without owning it, so that expired() reports on the remaining owners
    // alone.
    std::weak_ptr<Counting> object;
    {
        const Counting value(seen);
        // This entry and the value it is made from both end with the block, so the copy kept in
        // byValue must own everything its hooks call.
        const Entry made = Entry::withOverridden(value);
        byValue = made;
        auto shared = std::make_shared<Counting>(seen);
        object = shared;
        byReference = Entry::withOverridden(std::move(shared));
    } // the value, the entry first made and the caller's pointer are gone
    syncWait(byValue->run(&Entry::readBeforeAttempt, context));
    syncWait(byValue->run(&Entry::readAfterAttempt, context));
    syncWait(byValue->run(&Entry::readBeforeAttempt, context));
    EXPECT_EQ(*seen, (std::vector<int>{1, 1, 2})) << "each hook's own copy";

    seen->clear();
    ASSERT_FALSE(object.expired()) << "the entry holds the object";
    syncWait(byReference->run(&Entry::readBeforeAttempt, context));
    syncWait(byReference->run(&Entry::readAfterAttempt, context));
    EXPECT_EQ(*seen, (std::vector<int>{1, 2})) << "one object";
    // Destroys the last entry that holds the object, and the object goes with it.
    byReference.reset();
    EXPECT_TRUE(object.expired());
}

// A provider's interceptor, seeing the input and output as std::any.
class Tagging final : public ErasedInterceptor {
public:
    Tagging(std::shared_ptr<Trace> trace, std::string tag, bool wrongType = false)
        : trace_(std::move(trace)), tag_(std::move(tag)), wrongType_(wrongType) {}

    Task<void> modifyBeforeSerialization(
        std::shared_ptr<MutableInput<std::any, std::any, HTTPRequest, HTTPResponse>> context) override {
        trace_->add(tag_);
        if (wrongType_) {
            context->updateInput(std::string("not an input"));
        } else {
            // The cast gives a copy, so the change takes effect only once updateInput stores it.
            // Each interceptor reads what the one before it stored, which is how r grows to
            // r+A+B+C.
            auto input = std::any_cast<Input>(context->getInput());
            input.name += "+" + tag_;
            context->updateInput(input);
        }
        co_return;
    }
    Task<void> modifyBeforeCompletion(
        std::shared_ptr<MutableOutputFinalization<std::any, std::any, HTTPRequest, HTTPResponse>> context) override {
        auto output = std::any_cast<Output>(context->getOutput());
        output.value += "+" + tag_;
        context->updateOutput(wrongType_ ? std::any(42) : std::any(output));
        co_return;
    }

private:
    std::shared_ptr<Trace> trace_;
    std::string tag_;
    bool wrongType_;
};

// One create serves both provider interfaces, so the same class can stand in either list. Each
// call leaves a trace entry and makes a new Tagging, which lets a test see when and how often a
// provider is asked.
class TaggingProvider final : public InterceptorProvider, public HttpInterceptorProvider {
public:
    TaggingProvider(std::shared_ptr<Trace> trace, std::string tag) : trace_(std::move(trace)), tag_(std::move(tag)) {}
    std::shared_ptr<ErasedInterceptor> create() override {
        trace_->add("create " + tag_);
        return std::make_shared<Tagging>(trace_, tag_);
    }

private:
    std::shared_ptr<Trace> trace_;
    std::string tag_;
};

TEST(InterceptorProviders, AreAskedInOrderOnEveryExecutionAndRunBeforeTheOperationsSteps) {
    Operation operation;
    const auto a = std::make_shared<TaggingProvider>(operation.trace, "A");
    const auto b = std::make_shared<TaggingProvider>(operation.trace, "B");
    const auto c = std::make_shared<TaggingProvider>(operation.trace, "C");
    for (int execution = 0; execution < 2; ++execution) {
        operation.trace->clear();
        Builder builder = operation.builder();
        // Entries run in the order they were added, so these must go in ahead of the standard step
        // for the tags to precede it. C comes from the second list and follows A and B.
        addProviderInterceptors<Input, Output>(builder.interceptors(), {a, b}, {c});
        builder.interceptors().addModifyBeforeSerialization(
            [trace = operation.trace](std::shared_ptr<MutableInput<Input, Output, Request, Response>>) -> Task<void> {
                trace->add("standard step");
                co_return;
            });
        const Output output = syncWait(builder.build().execute(Input{"r"}));
        // The tags appear twice: the first set was added to the input and reached the path through
        // it, the second was appended to the output before completion.
        EXPECT_EQ(output.value, "/r+A+B+C signed=yes+A+B+C");
        const auto trace = operation.trace->entries();
        // Only the first seven entries are compared: three creations, three tags and the added
        // step. Later entries are left out of the comparison.
        EXPECT_EQ(
            std::vector<std::string>(trace.begin(), trace.begin() + 7),
            (std::vector<std::string>{"create A", "create B", "create C", "A", "B", "C", "standard step"}));
    }
}

TEST(InterceptorProviders, StoringAValueOfAnotherTypeFailsThatHookWithInvalidValue) {
    Operation operation;
    Builder builder = operation.builder();
    builder.interceptors().add(erasedEntry<Input, Output>(std::make_shared<Tagging>(operation.trace, "W", true)));
    try {
        (void)syncWait(builder.build().execute(Input{"r"}));
        ADD_FAILURE() << "succeeded";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
        EXPECT_EQ(error.message(), "An interceptor stored an input of another type than the operation's");
    }
    const auto trace = operation.trace->entries();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "serialize"), 0) << "the input's update failed first";

    // Uses the erased context directly, without a pipeline. Storing an int throws and leaves the
    // earlier output in the typed context underneath, and the last cast shows that the std::any
    // handed out holds the operation's own Input.
    const auto typed = newContext(false);
    ErasedInterceptorContext<Input, Output> erased(typed);
    erased.updateOutput(Output{"kept"});
    try {
        erased.updateOutput(std::any(42));
        ADD_FAILURE() << "stored";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.message(), "An interceptor stored an output of another type than the operation's");
    }
    EXPECT_EQ(typed->getOutput().value, "kept");
    EXPECT_EQ(std::any_cast<Input>(erased.getInput()).name, "in");
}

} // namespace
