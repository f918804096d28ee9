/*
 * Checks the step that hands a finished request to an HTTP engine, with two in-memory engines in
 * place of a network. RecordingEngine answers or fails at once and keeps what it was given and
 * what it returned, so that the tests can compare the very objects. HoldingEngine parks each send
 * until the test answers it, which lets a cancel be placed before the call, during the send or
 * after the answer. Calls run through syncWait, on a thread of their own where the test has to act
 * while the call is still blocked.
 */
#include "clientruntime/SdkHttpClient.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/CancellationContextKeys.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/URLSessionHTTPClient.h"

#include "support/PipelineFixture.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Continuation.h"
#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::async::syncWait;
using platform::async::Task;

// An engine that records which of its paths each request took and answers with "<path> over <path taken>", or
// fails with Failure("<path taken>").
class RecordingEngine final : public HTTPClient {
public:
    explicit RecordingEngine(bool offersForcedHTTP2) : offersForcedHTTP2_(offersForcedHTTP2) {}

    // Both entry points end in answer() and differ only in the label they pass, so the label in a
    // recorded call tells which one the step chose.
    Task<std::shared_ptr<HTTPResponse>> send(std::shared_ptr<HTTPRequest> request) override {
        return answer("send", std::move(request));
    }
    bool supportsForcedHTTP2() const override { return offersForcedHTTP2_; }
    Task<std::shared_ptr<HTTPResponse>> executeHTTP2Request(std::shared_ptr<HTTPRequest> request) override {
        return answer("executeHTTP2Request", std::move(request));
    }

    // The pointers are the ones that passed through the engine, so tests can compare identity and
    // not just content. The response is null when the engine failed.
    struct Call {
        std::string path;
        std::shared_ptr<HTTPRequest> request;
        std::shared_ptr<HTTPResponse> response;
    };
    // Returns a copy made under the lock, so a caller can index and iterate it without holding the
    // mutex.
    [[nodiscard]] std::vector<Call> calls() const {
        std::lock_guard hold(mutex_);
        return calls_;
    }

    // Read by answer() without the lock, so set it before the first request is sent.
    bool fails = false;

private:
    // Takes its arguments by value because a coroutine's frame then owns them; reference
    // parameters could dangle once the caller's expression has ended.
    Task<std::shared_ptr<HTTPResponse>> answer(std::string path, std::shared_ptr<HTTPRequest> request) {
        if (fails) {
            // Recorded before the throw, so a failed attempt counts as a call too and a retry
            // would show up as a second entry.
            record({path, request, nullptr});
            throw Failure(path);
        }
        // For a request to "/op" that came in through send, the body reads "/op over send".
        const std::string text = request->path() + " over " + path;
        auto response = std::make_shared<HTTPResponse>(
            Headers(), HTTPStatusCode::ok, ByteStream::data(Data(text.begin(), text.end())));
        record({path, request, response});
        co_return response;
    }
    void record(Call call) {
        std::lock_guard hold(mutex_);
        calls_.push_back(std::move(call));
    }

    const bool offersForcedHTTP2_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// Without a value the flag is left out of the context altogether, which is a different case from a
// flag set to false.
std::shared_ptr<clientruntime::Context> contextWith(std::optional<bool> forceH2) {
    ContextBuilder builder;
    if (forceH2) {
        withBidirectionalStreamingEnabled(builder, *forceH2);
    }
    return builder.build();
}

TEST(SdkHttpClient, TakesTheForcedHTTP2PathOnlyWhenTheOperationAsksAndTheEngineOffersOne) {
    struct Case {
        const char *name;
        std::optional<bool> forceH2;
        bool offersForcedHTTP2;
        const char *path;
    };
    // Four of the five rows expect "send": the forced path needs both the flag set to true and an
    // engine that offers it. A missing flag counts like one that is off.
    const Case cases[] = {
        {"no flag, no forced path", std::nullopt, false, "send"},
        {"no flag, a forced path", std::nullopt, true, "send"},
        {"flag off, a forced path", false, true, "send"},
        {"flag on, no forced path (the URL-session engine)", true, false, "send"},
        {"flag on, a forced path", true, true, "executeHTTP2Request"},
    };
    const auto request = HTTPRequestBuilder().withHost("h.example").withPath("/op").build();
    for (const Case &c : cases) {
        // Each row runs twice, once answered and once failing, so the choice of path is checked
        // for failures as well.
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fails ? ", failing" : ""));
            // A new engine for each run, so the count of one call below covers this run alone.
            auto engine = std::make_shared<RecordingEngine>(c.offersForcedHTTP2);
            engine->fails = fails;
            SdkHttpClient step(engine, std::make_shared<HttpClientConfiguration>());
            try {
                const auto response = syncWait(step.execute(request, contextWith(c.forceH2)));
                // Fails the test if the engine threw but the step still returned a response; the
                // matching check in the handler covers the opposite case.
                EXPECT_FALSE(fails);
                ASSERT_EQ(engine->calls().size(), 1u);
                EXPECT_EQ(response, engine->calls()[0].response); // the engine's own object
            } catch (const Failure &failure) {
                EXPECT_TRUE(fails);
                EXPECT_EQ(failure.where, c.path);
            }
            // Runs after either outcome, so a failed send is also held to one call with the
            // caller's own request object.
            const auto calls = engine->calls();
            ASSERT_EQ(calls.size(), 1u); // never both paths, never a second try
            EXPECT_EQ(calls[0].path, c.path);
            EXPECT_EQ(calls[0].request, request);
        }
    }
    // The default engine has no such path.
    EXPECT_FALSE(URLSessionHTTPClient(std::make_shared<HttpClientConfiguration>()).supportsForcedHTTP2());
}

TEST(SdkHttpClient, KeepsNothingOfItsConfiguration) {
    auto engine = std::make_shared<RecordingEngine>(false);
    Headers defaults;
    defaults.add("X-Default", "d");
    auto configuration =
        std::make_shared<HttpClientConfiguration>(1.0, 2.0, URIScheme::http, defaults, nullptr, nullptr, 1);
    SdkHttpClient configured(engine, configuration);
    SdkHttpClient unconfigured(engine, nullptr);
    // The only owner left is the local variable, so neither constructor kept a shared copy. The
    // second step gets a null configuration and has to work just the same.
    EXPECT_EQ(configuration.use_count(), 1);
    EXPECT_EQ(configured.engine(), engine);

    const auto request = HTTPRequestBuilder().withHost("h.example").withPath("/op").build();
    // The steps receive a pointer to this same request, so the identity check below could not
    // reveal a change made in place, such as an added default header. Comparing the description
    // before and after is there to reveal it.
    const std::string before = request->debugDescription();
    for (SdkHttpClient *step : {&configured, &unconfigured}) {
        (void)syncWait(step->execute(request, contextWith(std::nullopt)));
    }
    const auto calls = engine->calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.request, request);
        EXPECT_EQ(call.path, "send");
    }
    EXPECT_EQ(request->debugDescription(), before);
}

TEST(SdkHttpClient, TransmitsTheSignedRequestOfAnOrchestratorAndPassesItsFailure) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the engine fails" : "the engine answers");
        Operation operation;
        // This engine offers the forced path and the context below asks for it, so the
        // orchestrated call has to arrive through executeHTTP2Request.
        auto engine = std::make_shared<RecordingEngine>(true);
        engine->fails = fails;
        Builder builder = operation.builder();
        builder.attributes(contextWith(true))
            .executeRequest(std::make_shared<SdkHttpClient>(engine, std::make_shared<HttpClientConfiguration>()));
        try {
            const Output output = syncWait(builder.build().execute(Input{"stream"}));
            EXPECT_FALSE(fails);
            // The input "stream" becomes the path "/stream", and the text the engine builds from
            // it comes back as the output's value.
            EXPECT_EQ(output.value, "/stream over executeHTTP2Request");
        } catch (const Failure &failure) {
            EXPECT_TRUE(fails);
            EXPECT_EQ(failure.where, "executeHTTP2Request");
        }
        const auto calls = engine->calls();
        ASSERT_EQ(calls.size(), 1u);
        // The header shows that the step was handed the request after signing, not an earlier form
        // of it.
        EXPECT_EQ(calls[0].request->headers().value("x-signed"), "yes");
        EXPECT_EQ(calls[0].request->host(), "example.com");
    }
}

// An engine that holds each send until the test answers it; the answer's body is a stream the test can watch.
class HoldingEngine final : public HTTPClient {
public:
    // Suspends the send and stores its continuation, so nothing completes until answer() resumes
    // it. The callback captures the engine itself, which therefore has to outlive the suspension.
    Task<std::shared_ptr<HTTPResponse>> send(std::shared_ptr<HTTPRequest>) override {
        co_return co_await platform::async::withContinuation<std::shared_ptr<HTTPResponse>>(
            [this](platform::async::Continuation<std::shared_ptr<HTTPResponse>> continuation) {
                std::lock_guard hold(mutex);
                held.push_back(std::move(continuation));
                changed.notify_all();
            });
    }
    // The predicate is tested under the lock, so a send that arrived before this call is not
    // missed and a spurious wake-up does no harm.
    void awaitHeld(std::size_t count) {
        std::unique_lock hold(mutex);
        changed.wait(hold, [&] { return held.size() >= count; });
    }
    // Answers the oldest held send with a streamed body, which it returns.
    std::shared_ptr<BufferedStream> answer() {
        // Starts empty and open, so a reader has no end of data until someone closes the stream.
        auto body = std::make_shared<BufferedStream>(Data{}, false);
        auto response = std::make_shared<HTTPResponse>(Headers(), HTTPStatusCode::ok, ByteStream::stream(body));
        // As an engine stops its transfer: the body ends with an error.
        response->setTransferCancellation([this, body] {
            ++transfersCancelled;
            body->closeWithError(std::make_exception_ptr(platform::async::CancellationError()));
        });
        // Needs at least one held send, since front() on an empty vector is undefined; call
        // awaitHeld first.
        std::unique_lock hold(mutex);
        platform::async::Continuation<std::shared_ptr<HTTPResponse>> continuation = std::move(held.front());
        held.erase(held.begin());
        // Released before resuming: code that runs on resumption and sends again would lock this
        // same non-recursive mutex.
        hold.unlock();
        continuation.resume(std::move(response));
        return body;
    }

    // Guards the held continuations; the condition variable signals that one was added.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::async::Continuation<std::shared_ptr<HTTPResponse>>> held;
    // Atomic because the cancellation may run on another thread than the test that reads the
    // count.
    std::atomic<int> transfersCancelled{0};
};

// Contexts built from one token share its state, so a token that was cancelled earlier yields a
// call that starts out cancelled.
std::shared_ptr<clientruntime::Context> contextCancelledBy(const platform::async::CancellationToken &token) {
    ContextBuilder builder;
    withCancellation(builder, token);
    return builder.build();
}

// A cancelled call stops waiting for its engine at once; the engine's send runs on, holding the engine, and an answer
// that comes after the cancellation has its transfer stopped; a cancel while the body is read stops the transfer too.
TEST(SdkHttpClient, ACancelledCallStopsWaitingForItsEngine) {
    const auto request = HTTPRequestBuilder().withHost("h.example").withPath("/op").build();
    auto engine = std::make_shared<HoldingEngine>();
    SdkHttpClient step(engine, nullptr);

    // Cancelled while the engine holds the send.
    platform::async::CancellationToken token;
    // Carries the result out of the calling thread, which stays blocked in syncWait until the call
    // ends.
    std::promise<std::string> outcome;
    std::thread call([&] {
        try {
            (void)syncWait(step.execute(request, contextCancelledBy(token)));
            outcome.set_value("answered");
        } catch (const platform::async::CancellationError &) {
            outcome.set_value("cancelled");
        }
    });
    // Makes sure the cancel lands while the send is held. Without this wait it could come before
    // the call starts, which is the separate case tested further down.
    engine->awaitHeld(1);
    token.cancel();
    // The outcome arrives although the engine has not answered yet, which shows that the call did
    // not wait for it.
    EXPECT_EQ(outcome.get_future().get(), "cancelled");
    call.join();
    (void)engine->answer();
    // The detached send sees the late answer on its own thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls because the late answer is handled on another thread. The deadline turns a transfer
    // that is never stopped into a failed check instead of a hang.
    while (engine->transfersCancelled.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(engine->transfersCancelled.load(), 1) << "the late answer's transfer";

    // Cancelled before the call: nothing is sent.
    EXPECT_THROW((void)syncWait(step.execute(request, contextCancelledBy(token))), platform::async::CancellationError);
    // The first send was taken out when it was answered, so an entry here could only come from the
    // call that was already cancelled.
    EXPECT_TRUE(engine->held.empty());

    // Not cancelled before the answer: the engine's own answer, its body open; a cancel then ends its transfer.
    platform::async::CancellationToken later;
    // Needs a token of its own, because the first one stays cancelled.
    std::promise<std::shared_ptr<HTTPResponse>> answered;
    std::thread second([&] { answered.set_value(syncWait(step.execute(request, contextCancelledBy(later)))); });
    engine->awaitHeld(1);
    const std::shared_ptr<BufferedStream> body = engine->answer();
    const std::shared_ptr<HTTPResponse> response = answered.get_future().get();
    EXPECT_EQ(response->body().stream(), body);
    second.join();
    // Checked after the call has finished, so ending the call normally must not by itself stop the
    // transfer.
    EXPECT_FALSE(body->isClosed());
    later.cancel();
    // The count runs on from the first part: one for the late answer and one for this cancel. It
    // is read without polling, so the cancel has to reach the transfer before it returns.
    EXPECT_EQ(engine->transfersCancelled.load(), 2);
    EXPECT_THROW((void)syncWait(response->data()), platform::async::CancellationError);
}

} // namespace
