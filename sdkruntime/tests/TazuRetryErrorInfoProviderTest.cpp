// The SDK's classification of failed attempts: its code lists, statuses and runtime codes, the time-out flag, and
// the default classifier's answer for everything else.
#include "sdkruntime/TazuRetryErrorInfoProvider.h"
#include "sdkruntime/TazuRetryMode.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/DefaultRetryErrorInfoProvider.h"
#include "clientruntime/ModeledError.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/net/UrlError.h"

#include <tazu/http/http.h>
#include <tazu/io/io.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sdkruntime::retryclassificationtest {
namespace {

using clientruntime::RetryErrorInfo;
using clientruntime::RetryErrorType;

// A response with no headers and no body, so the status is all that a classification can take from
// it.
std::shared_ptr<clientruntime::HTTPResponse> withStatus(int status) {
    return std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(), clientruntime::receivedHTTPStatusCode(status), clientruntime::ByteStream::noStream());
}

// An error known only by its code and status, the two things the rules are tested on. It is
// wrapped without being thrown, since the classifier takes an exception_ptr.
std::exception_ptr unmodeled(const std::string &code, int status) {
    return std::make_exception_ptr(UnknownTazuHTTPServiceError(withStatus(status), {}, {}, {}, code));
}

// A modelled error of a generated client: its type's properties and a response.
class Modeled final : public platform::core::Error,
                      public clientruntime::ServiceError,
                      public clientruntime::HTTPError,
                      public clientruntime::ModeledError {
public:
    // Rows that give only a type name leave the other properties at their defaults; the first
    // "Busy" row sets them to reach the default classifier's answer.
    Modeled(Properties properties, int status) : properties_(std::move(properties)), response_(withStatus(status)) {}
    const Properties &properties() const override { return properties_; }
    // The type name plays the part that the code plays in an unmodelled error:
    // "TooManyRequestsException" is found in the throttling list through it.
    std::optional<std::string> typeName() const override { return properties_.typeName; }
    std::optional<std::string> message() const override { return std::nullopt; }
    const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override { return response_; }
    std::string description() const override { return properties_.typeName; }

private:
    Properties properties_;
    std::shared_ptr<clientruntime::HTTPResponse> response_;
};

// Wraps a bare runtime error code; there is no HTTP response here, so the number alone decides.
std::exception_ptr crt(int code) {
    return std::make_exception_ptr(runtimekit::CommonRunTimeError(runtimekit::CRTError(code)));
}

// The expected answer, with its middle field always empty. The time-out flag is false unless a row
// asks for it, and as whole answers are compared, a row that leaves it out also checks that it is
// not set.
std::optional<RetryErrorInfo> answer(RetryErrorType type, bool isTimeout = false) {
    return RetryErrorInfo{type, std::nullopt, isTimeout};
}

// The order of the rules shows where two of them could match. "SlowDown" on 504 is throttling
// without the time-out flag, although 504 by itself gives a transient error with the flag. A rule
// moved ahead of the throttling codes would change that row.
TEST(TazuRetryErrorInfoProvider, ClassifiesByTheFirstRuleThatMatches) {
    struct Case {
        const char *name;
        std::exception_ptr error;
        // No value means that neither the SDK's rules nor the default classifier has an answer for
        // the error.
        std::optional<RetryErrorInfo> want;
    };
    // For HTTP errors the time-out flag follows the status and not the name: "RequestTimeout" has
    // it on 408, and the next test expects the same code without it on 400. For runtime errors it
    // follows the code, so a connect time-out sets it and a refused connection does not. 2059
    // stands next to a listed code, which shows that the codes are matched singly and not as a
    // range. The two "Busy" rows show the status 503 being taken before the error's own
    // properties.
    const std::vector<Case> cases = {
        {"throttling code on 400", unmodeled("ThrottlingException", 400), answer(RetryErrorType::throttling)},
        {"throttling fixes the flag on 504", unmodeled("SlowDown", 504), answer(RetryErrorType::throttling)},
        {"throttling on 408", unmodeled("HostraThrottledException", 408), answer(RetryErrorType::throttling)},
        {"transient code on 408", unmodeled("RequestTimeout", 408), answer(RetryErrorType::transient, true)},
        {"transient code on 400", unmodeled("InternalError", 400), answer(RetryErrorType::transient)},
        {"transient code on 504", unmodeled("RequestTimeoutException", 504), answer(RetryErrorType::transient, true)},
        {"unlisted code on 500", unmodeled("Whatever", 500), answer(RetryErrorType::transient)},
        {"unlisted code on 502", unmodeled("Whatever", 502), answer(RetryErrorType::transient)},
        {"unlisted code on 503", unmodeled("Whatever", 503), answer(RetryErrorType::transient)},
        {"unlisted code on 504", unmodeled("Whatever", 504), answer(RetryErrorType::transient, true)},
        {"unlisted code on 408", unmodeled("Whatever", 408), answer(RetryErrorType::transient, true)},
        {"unlisted code on 501: the default's none", unmodeled("Whatever", 501), std::nullopt},
        {"letter case differs", unmodeled("throttlingexception", 400), std::nullopt},
        {"letter case differs, transient", unmodeled("requesttimeout", 400), std::nullopt},
        {"runtime 2058", crt(TAZU_ERROR_HTTP_CONNECTION_CLOSED), answer(RetryErrorType::transient)},
        {"runtime 2070", crt(TAZU_ERROR_HTTP_SERVER_CLOSED), answer(RetryErrorType::transient)},
        {"runtime 2087",
         crt(TAZU_ERROR_HTTP_STREAM_MANAGER_CONNECTION_ACQUIRE_FAILURE),
         answer(RetryErrorType::transient)},
        // Cut connections, as on the URL-session engine: refused, reset, closed under the exchange.
        {"runtime: connection refused", crt(TAZU_IO_SOCKET_CONNECTION_REFUSED), answer(RetryErrorType::transient)},
        {"runtime: socket closed (reset)", crt(TAZU_IO_SOCKET_CLOSED), answer(RetryErrorType::transient)},
        {"runtime: broken pipe", crt(TAZU_IO_BROKEN_PIPE), answer(RetryErrorType::transient)},
        {"runtime: not connected", crt(TAZU_IO_SOCKET_NOT_CONNECTED), answer(RetryErrorType::transient)},
        {"runtime: connect timed out", crt(TAZU_IO_SOCKET_TIMEOUT), answer(RetryErrorType::transient, true)},
        {"runtime: below the minimum throughput",
         crt(TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE),
         answer(RetryErrorType::transient, true)},
        {"another runtime code", crt(2059), std::nullopt},
        {"IDPCommunicationError, not retryable by its type",
         std::make_exception_ptr(Modeled({"IDPCommunicationError"}, 400)),
         answer(RetryErrorType::transient)},
        {"a modelled throttling code",
         std::make_exception_ptr(Modeled({"TooManyRequestsException"}, 429)),
         answer(RetryErrorType::throttling)},
        {"a modelled retryable error: the default's answer",
         std::make_exception_ptr(Modeled({"Busy", clientruntime::ErrorFault::server, true, false}, 409)),
         answer(RetryErrorType::serverError)},
        {"a modelled error on 503 before the default",
         std::make_exception_ptr(Modeled({"Busy"}, 503)),
         answer(RetryErrorType::transient)},
        {"a URL time-out: the default's answer",
         std::make_exception_ptr(platform::net::UrlError(platform::net::UrlError::Code::timedOut)),
         answer(RetryErrorType::transient, true)},
        {"a client error", std::make_exception_ptr(clientruntime::ClientError::unknownError("x")), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares type, middle field and flag together, and tells no answer apart from any
        // answer.
        EXPECT_EQ(TazuRetryErrorInfoProvider::errorInfo(c.error), c.want);
    }
}

TEST(TazuRetryErrorInfoProvider, EveryListedCodeMatches) {
    // These run on 504 because that status alone would already give a transient error with the
    // time-out flag. A code missing from the list would therefore get a different answer and fail,
    // not slip through on its status.
    for (const char *code :
         {"Throttling",
          "ThrottlingException",
          "ThrottledException",
          "RequestThrottledException",
          "TooManyRequestsException",
          "ProvisionedThroughputExceededException",
          "TransactionInProgressException",
          "RequestLimitExceeded",
          "BandwidthLimitExceeded",
          "LimitExceededException",
          "RequestThrottled",
          "SlowDown",
          "PriorRequestNotComplete",
          "HostraThrottledException"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TazuRetryErrorInfoProvider::errorInfo(unmodeled(code, 504)), answer(RetryErrorType::throttling));
    }
    // These run on 400, which gives an unlisted code no answer, so a transient result can come
    // only from the code. The flag stays false even for the two names that speak of a time-out.
    for (const char *code : {"RequestTimeout", "InternalError", "RequestTimeoutException"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TazuRetryErrorInfoProvider::errorInfo(unmodeled(code, 400)), answer(RetryErrorType::transient));
    }
}

// The texts are matched with their letter case, and a text that does not match gives no value
// instead of a default mode.
TEST(TazuRetryMode, MatchesItsTextsExactly) {
    EXPECT_EQ(tazuRetryModeFromRawValue("standard"), TazuRetryMode::standard);
    EXPECT_EQ(tazuRetryModeFromRawValue("Standard"), std::nullopt);
    EXPECT_EQ(rawValue(TazuRetryMode::adaptive), "adaptive");
}

} // namespace
} // namespace sdkruntime::retryclassificationtest
