/*
 * Sorts a failure into a kind of retry, or into nullopt when it should not be retried. The stored
 * exception is rethrown so that its type picks the handler: modeled errors are judged by their
 * properties, HTTP errors by status code and URL errors by error code. A handler that finds
 * nothing retryable falls through to the final nullopt, as does an exception of any other type.
 */
#include "clientruntime/DefaultRetryErrorInfoProvider.h"

#include "clientruntime/HTTPError.h"
#include "clientruntime/ModeledError.h"

#include "platform/net/UrlError.h"

namespace clientruntime {

namespace {

bool isTransientStatus(HTTPStatusCode status) {
    const int code = rawValue(status);
    return code == 500 || code == 502 || code == 503 || code == 504;
}

// Leaves the retry-after hint empty, so DefaultRetryStrategy computes its own backoff for these
// errors.
RetryErrorInfo info(RetryErrorType type, bool isTimeout = false) {
    return RetryErrorInfo{type, std::nullopt, isTimeout};
}

} // namespace

std::optional<RetryErrorInfo> DefaultRetryErrorInfoProvider::errorInfo(const std::exception_ptr &error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ModeledError &modeled) {
        const ModeledError::Properties &properties = modeled.properties();
        if (!properties.isRetryable) {
            return std::nullopt;
        }
        // Tested before the fault, so a throttling error from the server is reported as
        // throttling, which is what makes the strategy slow its rate limiter.
        if (properties.isThrottling) {
            return info(RetryErrorType::throttling);
        }
        return info(properties.fault == ErrorFault::server ? RetryErrorType::serverError : RetryErrorType::clientError);
    } catch (const HTTPError &httpError) {
        const std::shared_ptr<HTTPResponse> &response = httpError.httpResponse();
        // An HTTP error without a response is not retried, nor is one with another status, such as
        // 404.
        if (response && isTransientStatus(response->statusCode())) {
            return info(RetryErrorType::serverError);
        }
    } catch (const platform::net::UrlError &urlError) {
        // A refused connection is as transient as a lost one (the common-runtime engine's refusal is too).
        if (urlError.code() == platform::net::UrlError::Code::networkConnectionLost ||
            urlError.code() == platform::net::UrlError::Code::cannotConnectToHost) {
            return info(RetryErrorType::transient);
        }
        // Marked as a timeout because the strategy passes that flag on when it takes the retry
        // cost from the quota.
        if (urlError.code() == platform::net::UrlError::Code::timedOut) {
            return info(RetryErrorType::transient, true);
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace clientruntime
