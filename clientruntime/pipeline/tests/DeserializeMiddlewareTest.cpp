/*
 * Checks the step that turns an HTTP response into an operation's output or a thrown error,
 * depending on the status. The helpers build a middleware from two small decoders, make a response
 * over a stream body, and fold output and error into one string, so that most tests compare texts.
 * The context is a second way in and out: a response left there supplies the body, and the skew of
 * the Date header is written to it.
 */
#include "clientruntime/DeserializeMiddleware.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPError.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using platform::async::syncWait;
using platform::async::Task;

// Carries the text that a decoder read, so its description shows which body reached the error
// path.
class ServiceError final : public platform::core::Error {
public:
    explicit ServiceError(std::string body) : body(std::move(body)) {}
    [[nodiscard]] std::string description() const override { return "service error: " + body; }
    const std::string body;
};

// An absent body gives "(none)", which keeps it apart from an empty one.
std::string text(const std::optional<Data> &bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// The output is "ok:" and the status; the error reads the body twice and carries what it read both times.
DeserializeMiddleware<std::string> step(WallClock now = std::chrono::system_clock::now) {
    // The first lambda decodes outputs and the second decodes errors. The second returns its error
    // as a value for the middleware to throw; a decoder that itself throws is a separate case,
    // tested further down.
    return DeserializeMiddleware<std::string>(
        [](std::shared_ptr<HTTPResponse> response) -> Task<std::string> {
            co_return "ok:" + std::to_string(static_cast<int>(response->statusCode()));
        },
        [](std::shared_ptr<HTTPResponse> response) -> Task<std::exception_ptr> {
            // Two equal halves in the result show that the first read did not use the body up,
            // although it arrived as a stream.
            const std::optional<Data> first = co_await response->body().readData();
            const std::optional<Data> second = co_await response->body().readData();
            co_return std::make_exception_ptr(ServiceError(text(first) + "|" + text(second)));
        },
        std::move(now));
}

// The body is a stream, so a test can tell whether the middleware has read it. The cast lets the
// tests pass plain numbers, including those without a named status.
std::shared_ptr<HTTPResponse> response(int status, std::map<std::string, std::string> headers = {}) {
    return std::make_shared<HTTPResponse>(
        Headers(headers),
        static_cast<HTTPStatusCode>(status),
        ByteStream::stream(std::make_shared<BufferedStream>(Data{'n', 'o', 'p', 'e'}, true)));
}

// Errors of the platform's base type become their description; another exception escapes and fails
// the test. The default context is built anew for each call, so nothing carries over.
std::string outcome(
    const DeserializeMiddleware<std::string> &middleware,
    std::shared_ptr<HTTPResponse> r,
    std::shared_ptr<Context> context = ContextBuilder().build()) {
    try {
        return syncWait(middleware.deserialize(std::move(r), std::move(context)));
    } catch (const platform::core::Error &error) {
        return error.description();
    }
}

// Ties the middleware to the concept at compile time, so a changed signature stops the build here.
static_assert(ResponseMessageDeserializer<DeserializeMiddleware<std::string>>);

TEST(DeserializeMiddleware, TheTenSuccessesGoToTheOutputEveryOtherStatusToTheErrorWithItsBodyReadable) {
    const auto middleware = step();
    // The list stops at 208 and then takes 226 alone, so a plain check for 200 to 299 would be
    // wrong: 209, for example, goes to the error decoder.
    const std::vector<int> successes = {200, 201, 202, 203, 204, 205, 206, 207, 208, 226};
    // The range includes the redirects. They end in the decoder's error here because this decoder
    // can read them.
    for (int status = 100; status <= 599; ++status) {
        SCOPED_TRACE(status);
        const bool success = std::find(successes.begin(), successes.end(), status) != successes.end();
        EXPECT_EQ(
            outcome(middleware, response(status)),
            success ? "ok:" + std::to_string(status) : std::string("service error: nope|nope"));
    }
    // A success's body reaches the output untouched: the stream is still a stream, unread.
    const auto streaming = response(200);
    (void)outcome(middleware, streaming);
    ASSERT_EQ(streaming->body().kind(), ByteStream::Case::stream);
    EXPECT_EQ(text(streaming->body().stream()->readToEnd()), "nope");
    // A 204 with no body at all.
    EXPECT_EQ(
        outcome(
            middleware, std::make_shared<HTTPResponse>(Headers(), HTTPStatusCode::noContent, ByteStream::noStream())),
        "ok:204");
}

TEST(DeserializeMiddleware, TakesTheBodyOfAResponseAnEarlierStepLeftAndPassesFailuresOn) {
    const auto context = ContextBuilder().build();
    setHttpResponse(
        *context,
        std::make_shared<HTTPResponse>(Headers(), HTTPStatusCode::ok, ByteStream::data(Data{'w', 'r', 'a', 'p'})));
    // The response passed in has status 500 and the body "nope"; the one in the context has status
    // 200 and "wrap". The result shows that the status comes from the first and the body from the
    // second.
    EXPECT_EQ(outcome(step(), response(500), context), "service error: wrap|wrap");

    // Neither lambda contains a co_return, so they are ordinary functions that throw at the call
    // itself, before any task exists. Such a failure must reach the caller just as one from inside
    // a task would.
    const DeserializeMiddleware<std::string> failing(
        [](std::shared_ptr<HTTPResponse>) -> Task<std::string> { throw ServiceError("output"); },
        [](std::shared_ptr<HTTPResponse>) -> Task<std::exception_ptr> { throw ServiceError("decoder"); });
    EXPECT_EQ(outcome(failing, response(200)), "service error: output");
    EXPECT_EQ(outcome(failing, response(404)), "service error: decoder");
}

// A redirect that no decoder can read says what it was; one the decoder reads (or any other status) is the decoder's.
TEST(DeserializeMiddleware, AnUndecodableRedirectSaysItWasNotFollowed) {
    const DeserializeMiddleware<std::string> undecodable(
        [](std::shared_ptr<HTTPResponse>) -> Task<std::string> { co_return "ok"; },
        [](std::shared_ptr<HTTPResponse>) -> Task<std::exception_ptr> { throw ServiceError("decoder"); });
    EXPECT_EQ(
        outcome(undecodable, response(301, {{"Location", "https://elsewhere.test/"}})),
        "the service answered with the redirect 301 to https://elsewhere.test/, which is not followed");
    EXPECT_EQ(
        outcome(undecodable, response(307)),
        "the service answered with the redirect 307 without a Location, which is "
        "not followed");
    // The two counterexamples: 400 is no redirect, so the decoder's own failure stands, and 302
    // has a decoder that could read the body.
    EXPECT_EQ(outcome(undecodable, response(400)), "service error: decoder");
    EXPECT_EQ(outcome(step(), response(302)), "service error: nope|nope");
    // The error carries the response, so its status can be read.
    try {
        (void)syncWait(undecodable.deserialize(response(308), ContextBuilder().build()));
        ADD_FAILURE() << "no error";
    } catch (const HTTPError &error) {
        EXPECT_EQ(rawValue(error.httpResponse()->statusCode()), 308);
    }
}

// The error path reads the body into memory no further than the response's body ceiling.
TEST(DeserializeMiddleware, AnErrorBodyPastTheCeilingIsNotRead) {
    // The stream already holds 300 bytes against a ceiling of 256, so the limit is passed with
    // what is there. The check looks for the ceiling in the message and leaves the rest of the
    // wording free.
    auto endless = std::make_shared<BufferedStream>(Data(300, 'e'), false);
    auto r = std::make_shared<HTTPResponse>(Headers(), HTTPStatusCode::badRequest, ByteStream::stream(endless));
    r->setBodyCeiling(256);
    EXPECT_NE(outcome(step(), r).find("ceiling of 256 bytes"), std::string::npos);
}

TEST(DeserializeMiddleware, RecordsTheSkewOfTheResponsesDateAgainstTheClock) {
    // 2015-10-21T08:49:47Z by the injected clock.
    const auto now = std::chrono::sys_days(std::chrono::year(2015) / 10 / 21) + std::chrono::hours(8) +
                     std::chrono::minutes(49) + std::chrono::seconds(47);
    const auto middleware = step([now] { return std::chrono::system_clock::time_point(now); });
    // The skew is the response's date minus the clock, in seconds: 08:49:37 against 08:49:47 is
    // -10, and 09:49:47 is an hour ahead, 3600. A text that is no HTTP date sets the entry to 0
    // and does not leave it alone.
    const std::pair<const char *, double> kCases[] = {
        {"Wed, 21 Oct 2015 08:49:37 GMT", -10.0},
        {"Wed, 21 Oct 2015 09:49:47 GMT", 3600.0},
        {"Wed, 21 Oct 2015 08:49:47 UTC", 0.0},
        {"not a date", 0.0},
        {"2015-10-21T08:49:37Z", 0.0},
    };
    for (const auto &[date, skew] : kCases) {
        SCOPED_TRACE(date);
        // One status for each branch, because the skew is recorded for outputs and errors alike.
        for (int status : {200, 503}) {
            const auto context = ContextBuilder().build();
            // No row expects 99, so a different value afterwards shows that the entry was written.
            setEstimatedSkew(*context, 99.0);
            (void)outcome(middleware, response(status, {{"Date", date}}), context);
            EXPECT_EQ(estimatedSkew(*context), skew);
        }
    }
    // Without a Date the entry stays as it was.
    const auto context = ContextBuilder().build();
    setEstimatedSkew(*context, 99.0);
    (void)outcome(middleware, response(200), context);
    EXPECT_EQ(estimatedSkew(*context), 99.0);
}

} // namespace
