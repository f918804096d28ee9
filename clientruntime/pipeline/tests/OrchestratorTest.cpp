/*
 * Runs whole operations through the orchestrator on a fixture of traced steps and checks the order
 * of hooks and steps, the metrics and spans, the retries, presigning and concurrent calls. A
 * typical case makes an Operation, adjusts the Builder it hands out, executes one input with
 * syncWait and compares the operation's trace and recorded telemetry with expected values.
 * Expected traces are put together from four lists: before the attempts, one attempt, the
 * attempt's end and the completion. Retry cases replace the strategy's random draw and sleeper, so
 * delays are exact and are recorded instead of waited for. FlakyEngine stands in for the transport
 * where the sent requests matter.
 */
#include "clientruntime/Orchestrator.h"

#include "clientruntime/DefaultRetryStrategy.h"
#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/StreamError.h"

#include "support/PipelineFixture.h"

#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <map>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::async::syncWait;
using platform::async::Task;

using Strings = std::vector<std::string>;

// Flattens the pieces in the order given; a piece may be repeated, as failedTransmit is for a call
// with two failed attempts.
Strings join(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The trace of the Part's algorithm, in pieces.
const Strings kBefore = {
    "readBeforeExecution",
    "modifyBeforeSerialization",
    "readBeforeSerialization",
    "serialize",
    "readAfterSerialization",
    "modifyBeforeRetryLoop"};
// An attempt that runs through. Positions matter here: the presign test takes the first nine
// entries, up to readBeforeTransmit, so a new entry ahead of that one moves its cut-off.
const Strings kAttempt = {
    "readBeforeAttempt",
    "select",
    "endpoint",
    "modifyBeforeSigning",
    "readBeforeSigning",
    "sign",
    "readAfterSigning",
    "modifyBeforeTransmit",
    "readBeforeTransmit",
    "transmit",
    "readAfterTransmit",
    "modifyBeforeDeserialization",
    "readBeforeDeserialization",
    "deserialize",
    "readAfterDeserialization"};
// Expected after a failed attempt too, provided the attempt had begun.
const Strings kAttemptEnd = {"modifyBeforeAttemptCompletion", "readAfterAttempt"};
// Expected once for each execute call, even when it fails before any attempt; presigning never
// gets here.
const Strings kCompletion = {"modifyBeforeCompletion", "readAfterExecution"};

// What runs when |where| fails: everything up to it, then the rest of its attempt's end and the completion.
Strings traceFailingAt(const std::string &where) {
    Strings out;
    const Strings full = join({kBefore, kAttempt, kAttemptEnd, kCompletion});
    // The failing entry itself is included, since it is traced before it throws. For "sign" this
    // copies the six entries before the loop and the first six of the attempt; the two attempt-end
    // and two completion entries added below make sixteen.
    for (const std::string &entry : full) {
        out.push_back(entry);
        if (entry == where) {
            break;
        }
    }
    // Looks at out as it stands when called, so it also sees what has been appended since.
    auto has = [&](const std::string &entry) { return std::find(out.begin(), out.end(), entry) != out.end(); };
    const bool inAttempt = std::find(kAttempt.begin(), kAttempt.end(), where) != kAttempt.end();
    // A failure inside the attempt skips to both attempt-end hooks. If the first of those is what
    // fails, it is already in the list and only the second is still to come; a failing
    // readAfterAttempt adds nothing here.
    if (inAttempt) {
        out.insert(out.end(), kAttemptEnd.begin(), kAttemptEnd.end());
    } else if (where == "modifyBeforeAttemptCompletion") {
        out.push_back("readAfterAttempt");
    }
    // Skips what the copy already holds. With modifyBeforeCompletion failing, only
    // readAfterExecution is added; with readAfterExecution failing, nothing is.
    for (const std::string &entry : kCompletion) {
        if (!has(entry)) {
            out.push_back(entry);
        }
    }
    return out;
}

// Counts recorded values, not their sum, and matches the whole name, so "wrenfold.client.duration"
// does not pick up the other durations.
std::size_t count(const std::vector<testsupport::RecordingTelemetry::Value> &values, const std::string &name) {
    return static_cast<std::size_t>(
        std::count_if(values.begin(), values.end(), [&](const auto &v) { return v.instrument == name; }));
}

// Which durations a run records, given the steps that succeeded in each attempt.
struct Recorded {
    // The cases fill these by position. The attempts figure is checked three times: against the
    // attempts counter, the attempt_duration histogram and the number of attempt spans.
    std::size_t attempts, errors, serialization, identity, endpoint, signing, deserialization;
};

// A classifier of the tests' own: Failure at "transmit" is transient, anything else is not retried.
std::optional<RetryErrorInfo> transientTransmit(const std::exception_ptr &error) {
    // Rethrowing is the way to get at the type behind an exception_ptr; the pointer must not be
    // null. Both a Failure from elsewhere and a foreign exception fall through to nullopt.
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        if (failure.where == "transmit") {
            return RetryErrorInfo{RetryErrorType::transient, std::nullopt, false};
        }
    } catch (...) {
    }
    return std::nullopt;
}

struct RecordedSleeps {
    std::mutex mutex;
    std::vector<double> seconds;
};

// The shared pointer is taken by value so that the coroutine's frame holds its own reference, and
// nothing is awaited while the mutex is held.
Task<void> recordedSleep(std::shared_ptr<RecordedSleeps> sleeps, double seconds) {
    std::lock_guard hold(sleeps->mutex);
    sleeps->seconds.push_back(seconds);
    co_return;
}

std::shared_ptr<DefaultRetryStrategy> retryStrategy(std::int64_t maxRetries, std::shared_ptr<RecordedSleeps> sleeps) {
    auto backoff = std::make_shared<ExponentialBackoffStrategy>();
    // A fixed draw makes the delays repeatable; the retry test below relies on it for its 0.5 and
    // 1.0 seconds.
    backoff->random = [] { return 0.5; };
    auto strategy = std::make_shared<DefaultRetryStrategy>(RetryStrategyOptions(
        std::move(backoff), maxRetries, 500, 500, RetryStrategyOptions::RateLimitingMode::standard));
    // The lambda is a plain function that passes its captured pointer to the coroutine as an
    // argument, so the task does not depend on the lambda object staying alive.
    strategy->setSleeper([sleeps](double seconds) { return recordedSleep(sleeps, seconds); });
    return strategy;
}

TEST(OrchestratorHooks, RunInTheOrderOfTheRunLoopAndRecordTheirTelemetry) {
    // The transmission failing and retried, so far as the attempt got.
    const Strings failedTransmit =
        join({Strings(kAttempt.begin(), std::find(kAttempt.begin(), kAttempt.end(), "transmit") + 1), kAttemptEnd});
    struct Case {
        const char *name;
        std::string failAt; // a hook of the interceptor or a step
        Strings want;
        Recorded recorded;
        // Runs after failAt and the interceptor are in place, so it can override the operation's
        // settings while the case's own failAt stays empty.
        std::function<void(Operation &, Builder &)> setUp = {};
        std::string wantError = {};  // the error's description, when it is not failAt's Failure
        std::string wantOutput = {}; // when not the engine's
    };
    std::vector<Case> cases = {
        {"success in one attempt", "", join({kBefore, kAttempt, kAttemptEnd, kCompletion}), {1, 0, 1, 1, 1, 1, 1}},
        {"success on the third attempt",
         "",
         join({kBefore, failedTransmit, failedTransmit, kAttempt, kAttemptEnd, kCompletion}),
         {3, 0, 1, 3, 3, 3, 1},
         [](Operation &operation, Builder &builder) {
             // The first two transmissions fail and the third passes. That gives three attempts,
             // endpoints and signings, but one serialization, one deserialization and no error,
             // because the call as a whole succeeds.
             operation.failAt = "transmit";
             operation.failures = 2;
             builder.retryStrategy(retryStrategy(3, std::make_shared<RecordedSleeps>()))
                 .retryErrorInfoProvider(transientTransmit);
         }},
        {"no scheme selected",
         "",
         join({kBefore, {"readBeforeAttempt", "select"}, kAttemptEnd, kCompletion}),
         {1, 1, 1, 0, 0, 0, 0},
         [](Operation &operation, Builder &) { operation.selectsNoScheme = true; },
         "auth scheme could not be selected"},
        {"no partition and an empty host",
         "",
         join({kBefore, kCompletion}),
         {0, 1, 1, 0, 0, 0, 0},
         [](Operation &operation, Builder &builder) {
             // Both sources of a partition are empty, so the call fails between
             // modifyBeforeRetryLoop and the first attempt: no attempt is counted and no
             // attempt-end hook runs, but the one error is.
             operation.host = "";
             auto attributes = ContextBuilder().build();
             setPartitionID(*attributes, "");
             builder.attributes(attributes).retryStrategy(retryStrategy(3, std::make_shared<RecordedSleeps>()));
         },
         "Retry partition ID could not be determined"},
        {"a completion hook replacing the failure by an output",
         "",
         traceFailingAt("transmit"),
         {1, 0, 1, 1, 1, 1, 0},
         [](Operation &operation, Builder &builder) {
             // The attempt fails, yet the call ends with an output, so the errors count stays 0.
             // The failure is set on the operation and not in the case's failAt, which makes the
             // checks below expect an output.
             operation.failAt = "transmit";
             builder.interceptors().addModifyBeforeCompletion(
                 [](std::shared_ptr<MutableOutputFinalization<Input, Output, Request, Response>> context)
                     -> Task<void> {
                     // Reading the output rethrows the attempt's failure, so a hook that wants to
                     // rescue the call has to set an output without reading the old one.
                     EXPECT_THROW((void)context->getOutput(), Failure);
                     context->updateOutput(Output{"rescued"});
                     co_return;
                 });
         },
         "",
         "rescued"},
    };
    // A failure at each step and at each of the nineteen hooks in turn.
    const Strings all = join({kBefore, kAttempt, kAttemptEnd, kCompletion});
    for (const std::string &where : all) {
        const auto at = std::find(all.begin(), all.end(), where) - all.begin();
        // Strictly before: a step that fails records no duration. With "sign" failing, identity
        // and endpoint count 1 while signing and deserialization count 0.
        auto passed = [&](const char *step) {
            const auto stepAt = std::find(all.begin(), all.end(), step) - all.begin();
            return static_cast<std::size_t>(stepAt < at);
        };
        // A failure in one of these entries ends the call before the loop, so no attempt is
        // counted; a failure anywhere later comes with one attempt.
        const bool beforeAttempt = std::find(kBefore.begin(), kBefore.end(), where) != kBefore.end();
        Recorded recorded{
            beforeAttempt ? 0u : 1u,
            1,
            passed("serialize"),
            passed("select"),
            passed("endpoint"),
            passed("sign"),
            passed("deserialize")};
        // The case's name points into the string held by all, which outlives the cases. Looping
        // over copies would leave that pointer dangling.
        cases.push_back({where.c_str(), where, traceFailingAt(where), recorded});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Operation operation;
        // The name goes to the operation and to the interceptor alike, since it may belong to a
        // step or to a hook.
        operation.failAt = c.failAt;
        Builder builder = operation.builder();
        builder.interceptors().add(std::make_shared<TraceInterceptor>(operation.trace, c.failAt));
        if (c.setUp) {
            c.setUp(operation, builder);
        }
        const auto orchestrator = builder.build();
        std::optional<Output> output;
        std::string failedAt;
        std::string error;
        // Failures injected by a case end up in failedAt and errors raised by the pipeline in
        // error, so an injected failure leaves error empty, which is also wantError's default.
        try {
            output = syncWait(orchestrator.execute(Input{"records"}));
        } catch (const Failure &failure) {
            failedAt = failure.where;
        } catch (const platform::core::Error &failure) {
            error = failure.description();
        }
        EXPECT_EQ(operation.trace->entries(), c.want);
        EXPECT_EQ(error, c.wantError);
        // With neither a failure nor an error expected there must be an output. A case with only
        // wantError has been covered by the comparison above.
        if (c.failAt.empty() && c.wantError.empty()) {
            ASSERT_TRUE(output);
            EXPECT_EQ(output->value, c.wantOutput.empty() ? "/records signed=yes" : c.wantOutput);
        } else if (!c.failAt.empty()) {
            EXPECT_EQ(failedAt, c.failAt);
        }

        const auto values = operation.provider->values();
        EXPECT_EQ(count(values, "wrenfold.client.attempts"), c.recorded.attempts);
        EXPECT_EQ(count(values, "wrenfold.client.attempt_duration"), c.recorded.attempts);
        EXPECT_EQ(count(values, "wrenfold.client.errors"), c.recorded.errors);
        // The call's overall duration is recorded once whatever the outcome, even when no attempt
        // was made.
        EXPECT_EQ(count(values, "wrenfold.client.duration"), 1u);
        EXPECT_EQ(count(values, "wrenfold.client.serialization_duration"), c.recorded.serialization);
        EXPECT_EQ(count(values, "wrenfold.client.auth.resolve_identity_duration"), c.recorded.identity);
        EXPECT_EQ(count(values, "wrenfold.client.resolve_endpoint_duration"), c.recorded.endpoint);
        EXPECT_EQ(count(values, "wrenfold.client.auth.signing_duration"), c.recorded.signing);
        EXPECT_EQ(count(values, "wrenfold.client.deserialization_duration"), c.recorded.deserialization);
        for (const auto &value : values) {
            // Only the identity and signing durations carry the scheme's ID. The other instruments
            // must lack the attribute altogether, which reads as nullopt.
            const bool withScheme = value.instrument == "wrenfold.client.auth.resolve_identity_duration" ||
                                    value.instrument == "wrenfold.client.auth.signing_duration";
            EXPECT_EQ(
                testsupport::attributeText(value.attributes, "auth.scheme_id"),
                withScheme ? std::optional<std::string>("wrenfold.auth#sigv4") : std::nullopt)
                << value.instrument;
            EXPECT_EQ(testsupport::attributeText(value.attributes, "rpc.method"), "ListRecords") << value.instrument;
            // The suffix leaves out the two counters, because std::get<double> throws if the
            // variant holds another type.
            if (value.instrument.ends_with("duration")) {
                EXPECT_GT(std::get<double>(value.value), 0.0) << value.instrument;
            }
        }
        const auto spans = operation.provider->spans();
        // One span for the call and one for each attempt, so a call that fails before the loop
        // still has one. Fatal because spans[0] is read next.
        ASSERT_EQ(spans.size(), 1u + c.recorded.attempts);
        EXPECT_EQ(spans[0].name, "Sync.ListRecords");
        for (std::size_t n = 1; n < spans.size(); ++n) {
            EXPECT_EQ(spans[n].name, "Attempt-" + std::to_string(n));
        }
        // Spans must be ended on the failing paths too, not only after a success.
        for (const auto &span : spans) {
            EXPECT_TRUE(span.ended) << span.name;
            EXPECT_EQ(span.kind, SpanKind::internal);
            EXPECT_EQ(span.tracerScope, "Sync");
        }
    }
}

// Fails the first |failures| transmissions with Failure("transmit") and records what each attempt sent.
struct FlakyEngine {
    explicit FlakyEngine(int failures) : failures(failures) {}

    // Counts down with each transmission and goes on below zero. Starting at 2, the first two
    // calls see 2 and 1 and throw; the third sees 0 and answers.
    int failures;
    std::vector<std::string> sent; // "path signed=... retry=..." a transmission
    std::vector<std::string> bodies;

    std::function<Task<std::shared_ptr<Response>>(std::shared_ptr<Request>, std::shared_ptr<clientruntime::Context>)>
    closure() {
        // Captures this, so the engine has to stay in place and outlive the orchestrator that
        // holds the closure. Nothing here is locked, so it is meant for one call at a time.
        return [this](
                   std::shared_ptr<Request> request,
                   std::shared_ptr<clientruntime::Context>) -> Task<std::shared_ptr<Response>> {
            // Recorded before any throw, so failed transmissions are included. A missing header
            // shows as "unsigned" or "-"; a signed request with the loop header reads "yes set".
            sent.push_back(
                request->headers().value("x-signed").value_or("unsigned") + " " +
                request->headers().value("x-retry-loop").value_or("-"));
            const ByteStream body = request->body();
            // Reading to the end uses the stream up, so a second attempt that was not rewound
            // would record an empty body.
            if (body.kind() == ByteStream::Case::stream) {
                bodies.push_back(bodyText(ByteStream::data(co_await body.stream()->readToEndAsync())));
            }
            if (failures-- > 0) {
                throw Failure("transmit");
            }
            co_return std::make_shared<Response>(Headers(), HTTPStatusCode::ok, ByteStream::data(Data{'o', 'k'}));
        };
    }
};

// Two failures against a limit of three retries give three transmissions and a success, which lets
// one call show the request, the delays, the quota and the spans together.
TEST(OrchestratorRetries, EachAttemptStartsFromTheRequestAsItStoodBeforeTheFirst) {
    Operation operation;
    FlakyEngine engine(2);
    const auto sleeps = std::make_shared<RecordedSleeps>();
    const auto strategy = retryStrategy(3, sleeps);
    Builder builder = operation.builder();
    builder.retryStrategy(strategy).retryErrorInfoProvider(transientTransmit);
    builder.executeRequest(engine.closure());
    builder.interceptors().addModifyBeforeRetryLoop(
        [](std::shared_ptr<MutableRequest<Input, Output, Request, Response>> context) -> Task<void> {
            // This hook runs once, ahead of the loop, so its header belongs to the request that
            // each attempt starts from, and "set" is expected three times.
            context->updateRequest(context->getRequest()->toBuilder()->withHeader("x-retry-loop", "set").build());
            co_return;
        });
    int attemptsEnded = 0;
    builder.interceptors().addReadAfterAttempt(
        [&attemptsEnded](std::shared_ptr<AfterAttempt<Input, Output, Request, Response>>) -> Task<void> {
            ++attemptsEnded;
            co_return;
        });
    const auto output = syncWait(builder.build().execute(Input{"r"}));
    EXPECT_EQ(output.value, "ok");
    // The signer's header on every attempt is its own: the retries start from the unsigned request.
    EXPECT_EQ(engine.sent, (Strings{"yes set", "yes set", "yes set"}));
    EXPECT_EQ(attemptsEnded, 3);
    // The sleeper is also called ahead of the first attempt, with 0.0. The two retries then wait
    // 0.5 and 1.0, the delay doubling from one to the next.
    EXPECT_EQ(sleeps->seconds, (std::vector<double>{0.0, 0.5, 1.0}));
    // Two retries took 5 each; the one success gave back the last one's 5.
    EXPECT_EQ(strategy->quotaRepository()->quota("example.com")->availableCapacity(), 495);
    const auto trace = operation.trace->entries();
    // Serialization lies outside the loop, so retries reuse its result.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "serialize"), 1);
    const auto spans = operation.provider->spans();
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].name, "Attempt-1");
    EXPECT_EQ(spans[2].name, "Attempt-2");
    EXPECT_EQ(spans[3].name, "Attempt-3");
    EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.attempts"), 3u);
    EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.attempt_duration"), 3u);
    EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.duration"), 1u);
    EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.errors"), 0u);
}

TEST(OrchestratorRetries, ARefusedRetryOrAnUnclassifiedErrorKeepsTheAttemptsError) {
    struct Case {
        const char *name;
        std::int64_t maxRetries;
        bool classified;
        std::size_t wantSent;
    };
    // One retry allowed means two transmissions. Without a classification the first error is
    // final, although three retries would be allowed.
    const Case cases[] = {
        {"retries exhausted", 1, true, 2},
        {"no classification", 3, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Operation operation;
        // Ten failures are more than either case can use up, so no transmission succeeds.
        FlakyEngine engine(10);
        const auto sleeps = std::make_shared<RecordedSleeps>();
        auto strategy = retryStrategy(c.maxRetries, sleeps);
        Builder builder = operation.builder();
        builder.retryStrategy(strategy).executeRequest(engine.closure());
        if (c.classified) {
            builder.retryErrorInfoProvider(transientTransmit);
        }
        try {
            (void)syncWait(builder.build().execute(Input{"r"}));
            ADD_FAILURE() << "succeeded";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.where, "transmit");
        }
        EXPECT_EQ(engine.sent.size(), c.wantSent);
        // Each retry made costs 5 and nothing comes back without a success: two transmissions
        // leave 495, a single one leaves 500.
        EXPECT_EQ(strategy->quotaRepository()->quota("example.com")->availableCapacity(), 500 - 5 * (c.wantSent - 1))
            << "no success recorded";
    }
}

TEST(OrchestratorRetries, ACancelledWaitEndsTheLoopWithTheLastAttemptsError) {
    Operation operation;
    FlakyEngine engine(10);
    auto strategy = retryStrategy(3, std::make_shared<RecordedSleeps>());
    // Lets the zero wait before the first attempt pass and cancels the first real delay. The
    // caller must then get the transmission's Failure, not the CancellationError.
    strategy->setSleeper([](double seconds) -> Task<void> {
        if (seconds > 0) {
            throw platform::async::CancellationError();
        }
        co_return;
    });
    Builder builder = operation.builder();
    builder.retryStrategy(strategy).retryErrorInfoProvider(transientTransmit).executeRequest(engine.closure());
    EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
    EXPECT_EQ(engine.sent.size(), 1u);
}

// A stream body that can, or cannot, go back to its start.
class MemoryStream final : public Stream {
public:
    MemoryStream(std::string text, bool seekable) : text_(std::move(text)), seekable_(seekable) {}
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::optional<std::int64_t> length() const override { return static_cast<std::int64_t>(text_.size()); }
    bool isEmpty() const override { return text_.empty(); }
    bool isSeekable() const override { return seekable_; }
    std::optional<Data> read(std::size_t upToCount) override {
        // Counts on position_ being at most the text's size, as the subtraction is unsigned. At
        // the end this gives an empty Data, not nullopt.
        const std::size_t n = std::min(upToCount, text_.size() - position_);
        Data out(
            text_.begin() + static_cast<std::ptrdiff_t>(position_),
            text_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
        position_ += n;
        return out;
    }
    Task<std::optional<Data>> readAsync(std::size_t upToCount) override { co_return read(upToCount); }
    // Asks for the whole size and leaves it to read to clip that to what remains, so after a seek
    // to 0 the full text comes again.
    std::optional<Data> readToEnd() override { return read(text_.size()); }
    Task<std::optional<Data>> readToEndAsync() override { co_return readToEnd(); }
    void seek(std::int64_t toOffset) override {
        if (!seekable_) {
            throw StreamError::notSupported("not seekable");
        }
        position_ = static_cast<std::size_t>(toOffset);
    }
    // The tests only read from this stream, so writing and closing do nothing.
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

private:
    std::string text_;
    std::size_t position_ = 0;
    bool seekable_;
};

TEST(OrchestratorRetries, AStreamBodyIsRewoundAndSentWholeAgainOrNotRetriedAtAll) {
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "not seekable");
        Operation operation;
        FlakyEngine engine(1);
        // One stream object serves all attempts, because serialization runs once. Its position
        // therefore carries over from a failed transmission unless the stream is rewound.
        const auto stream = std::make_shared<MemoryStream>("the whole body", seekable);
        Builder builder = operation.builder();
        builder.retryStrategy(retryStrategy(3, std::make_shared<RecordedSleeps>()))
            .retryErrorInfoProvider(transientTransmit)
            .executeRequest(engine.closure())
            .serialize([stream](const Input &, HTTPRequestBuilder &request, clientruntime::Context &) {
                request.withBody(ByteStream::stream(stream));
            });
        if (seekable) {
            EXPECT_EQ(syncWait(builder.build().execute(Input{"r"})).value, "ok");
            EXPECT_EQ(engine.bodies, (Strings{"the whole body", "the whole body"}));
        } else {
            // The classifier and the retry limit would both permit another attempt; the body that
            // cannot be sent again is what makes the first error final.
            EXPECT_THROW((void)syncWait(builder.build().execute(Input{"r"})), Failure);
            EXPECT_EQ(engine.bodies, (Strings{"the whole body"}));
        }
    }
}

TEST(OrchestratorRetries, ThePartitionIsTheContextsThenTheHostsAndWithNeitherNoAttemptIsMade) {
    struct Case {
        const char *name;
        std::optional<std::string> partition;
        std::string host;
        const char *wantPartition; // nullptr: the call fails
    };
    // An empty partition counts as none: "" in the context gives way to the host, just as nullopt
    // does. Only when the host is empty as well does the call fail.
    const Case cases[] = {
        {"the context's", "p-1", "example.com", "p-1"},
        {"empty: the host", "", "example.com", "example.com"},
        {"none: the host", std::nullopt, "example.com", "example.com"},
        {"neither", "", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Operation operation;
        operation.host = c.host;
        // A strategy for each case, so that quotas kept by partition do not carry over from one
        // row to the next.
        auto strategy = retryStrategy(3, std::make_shared<RecordedSleeps>());
        Builder builder = operation.builder();
        auto attributes = ContextBuilder().build();
        setPartitionID(*attributes, c.partition);
        builder.attributes(attributes).retryStrategy(strategy);
        builder.interceptors().add(std::make_shared<TraceInterceptor>(operation.trace));
        if (c.wantPartition) {
            (void)syncWait(builder.build().execute(Input{"r"}));
            const auto quota = strategy->quotaRepository()->quota(c.wantPartition);
            EXPECT_EQ(quota->availableCapacity(), 500) << "its success recorded once, at the maximum";
            continue;
        }
        try {
            (void)syncWait(builder.build().execute(Input{"r"}));
            ADD_FAILURE() << "succeeded";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.errorCase(), ClientError::Case::unknownError);
            EXPECT_EQ(error.message(), "Retry partition ID could not be determined");
        }
        // The failure comes after the hooks ahead of the loop and before readBeforeAttempt, yet
        // the completion hooks still run.
        EXPECT_EQ(operation.trace->entries(), join({kBefore, kCompletion}));
        EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.attempts"), 0u);
    }
}

TEST(OrchestratorPresign, RunsHooksOneToElevenAndReturnsTheSignedRequestUnsent) {
    Operation operation;
    // The same setting makes execute fail with "auth scheme could not be selected"; presigning
    // goes on to the signer.
    operation.selectsNoScheme = true; // passed on as none
    Builder builder = operation.builder();
    builder.interceptors().add(std::make_shared<TraceInterceptor>(operation.trace));
    const auto request = syncWait(builder.build().presignRequest(Input{"presigned"}));
    EXPECT_EQ(request->path(), "/presigned");
    EXPECT_EQ(request->headers().value("x-signed"), "yes");
    EXPECT_EQ(operation.sent, 0);
    // The end iterator is exclusive, so this takes entries one to nine and stops short of
    // "transmit". With the five hooks in kBefore, the six hooks among the nine make eleven.
    const Strings before = {kAttempt.begin(), kAttempt.begin() + 9}; // to readBeforeTransmit
    EXPECT_EQ(operation.trace->entries(), join({kBefore, before}));
    // Presigning records no metric and opens no span, unlike execute.
    EXPECT_TRUE(operation.provider->values().empty());
    EXPECT_TRUE(operation.provider->spans().empty());

    // A failing readBeforeTransmit is thrown at once.
    Operation failing;
    Builder failingBuilder = failing.builder();
    failingBuilder.interceptors().add(std::make_shared<TraceInterceptor>(failing.trace, "readBeforeTransmit"));
    EXPECT_THROW((void)syncWait(failingBuilder.build().presignRequest(Input{"p"})), Failure);
    // The failing hook is the last entry: presigning runs neither the attempt-end nor the
    // completion hooks after an error.
    EXPECT_EQ(failing.trace->entries().back(), "readBeforeTransmit");
}

// 64 calls of one orchestrator at once on the pool, each with its own input: none sees another's.
TEST(OrchestratorConcurrency, SixtyFourCallsOfOneOrchestratorKeepTheirOwnState) {
    constexpr int kCalls = 64;
    Operation operation;
    Builder builder = operation.builder();
    builder.interceptors().addModifyBeforeSerialization(
        [](std::shared_ptr<MutableInput<Input, Output, Request, Response>> context) -> Task<void> {
            // The input is changed at one of the first hooks and read back at a completion hook,
            // so state shared between calls would show as a mismatched name in the output.
            context->updateInput(Input{context->getInput().name + "-modified"});
            co_return;
        });
    builder.interceptors().addModifyBeforeCompletion(
        [](std::shared_ptr<MutableOutputFinalization<Input, Output, Request, Response>> context) -> Task<void> {
            context->updateOutput(Output{context->getOutput().value + " for " + context->getInput().name});
            co_return;
        });
    const auto orchestrator = builder.build();
    // Sized up front, so the references handed to the calls stay valid and each call writes an
    // element of its own without a lock.
    std::vector<std::string> outputs(kCalls);
    std::latch ended(kCalls);
    struct Call {
        // A coroutine with parameters and no captures. The name is taken by value because the
        // caller's temporary is gone once spawn returns; the orchestrator, the output slot and the
        // latch are references, kept alive by the wait below.
        static Task<void>
        run(const Builder::OrchestratorType &orchestrator, std::string name, std::string &into, std::latch &ended) {
            Task<Output> call = orchestrator.execute(Input{std::move(name)});
            into = (co_await std::move(call)).value;
            // Comes after the output is written, so once wait() returns all 64 outputs are set and
            // visible to the test's thread.
            ended.count_down();
        }
    };
    for (int i = 0; i < kCalls; ++i) {
        platform::async::spawn(
            platform::async::ThreadPool::shared(),
            Call::run(orchestrator, "call" + std::to_string(i), outputs[i], ended));
    }
    ended.wait();
    for (int i = 0; i < kCalls; ++i) {
        const std::string name = "call" + std::to_string(i) + "-modified";
        // For i = 7 this is "/call7-modified signed=yes for call7-modified": the path comes from
        // the serialized input and the ending from the input seen at completion.
        EXPECT_EQ(outputs[i], "/" + name + " signed=yes for " + name);
    }
    // One attempt for each call, so the shared recorder holds 64 in all.
    EXPECT_EQ(count(operation.provider->values(), "wrenfold.client.attempts"), static_cast<std::size_t>(kCalls));
}

} // namespace
