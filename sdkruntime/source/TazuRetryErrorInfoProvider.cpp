/*
 * Classifies a failed call for the retry logic as throttling or transient, and notes whether it
 * was a timeout. Checks run in a fixed order: C runtime error codes, service error names, HTTP
 * status, then one modeled error name. The first match decides, and whatever matches nothing goes
 * to the default provider. The exception is examined by rethrowing it and catching the wanted
 * type.
 */
#include "sdkruntime/TazuRetryErrorInfoProvider.h"

#include "clientruntime/DefaultRetryErrorInfoProvider.h"
#include "clientruntime/HTTPError.h"
#include "clientruntime/ModeledError.h"
#include "clientruntime/ServiceError.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/http/http.h>
#include <tazu/io/io.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace sdkruntime {

namespace {

using clientruntime::RetryErrorInfo;
using clientruntime::RetryErrorType;

// Matched exactly, letter case included. These are tested before the HTTP status, so "SlowDown"
// sent with a 503 counts as throttling, not as transient.
constexpr std::array<std::string_view, 14> kThrottlingCodes = {
    "Throttling",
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
    "HostraThrottledException",
};

constexpr std::array<std::string_view, 3> kTransientCodes = {
    "RequestTimeout", "InternalError", "RequestTimeoutException"};

// Statuses that make an error transient when its name has not already decided the matter. Of
// these, 408 and 504 also count as timeouts.
constexpr std::array<int, 5> kTransientStatuses = {500, 502, 503, 504, 408};

constexpr std::array<int, 3> kTransientCRTCodes = {2058, 2070, 2087};
// These checks stop the build if the numbers above drift from the C library's constants.
static_assert(kTransientCRTCodes[0] == TAZU_ERROR_HTTP_CONNECTION_CLOSED);
static_assert(kTransientCRTCodes[1] == TAZU_ERROR_HTTP_SERVER_CLOSED);
static_assert(kTransientCRTCodes[2] == TAZU_ERROR_HTTP_STREAM_MANAGER_CONNECTION_ACQUIRE_FAILURE);

// A cut connection, as the URL-session engine's lost or refused connection: refused, reset or closed under the
// exchange (the socket's own errors, which the HTTP library passes up unchanged).
constexpr std::array<int, 4> kCutConnectionCRTCodes = {
    TAZU_IO_SOCKET_CONNECTION_REFUSED, TAZU_IO_SOCKET_CLOSED, TAZU_IO_BROKEN_PIPE, TAZU_IO_SOCKET_NOT_CONNECTED};
// A connection that took too long or moved too slowly (the connection monitor's minimum throughput).
constexpr std::array<int, 2> kTimeoutCRTCodes = {TAZU_IO_SOCKET_TIMEOUT, TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE};

// A linear search, which suits these short fixed arrays.
template <typename List, typename Value> bool contains(const List &list, const Value &value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Gives the status only for an HTTPError that carries a response; another exception type or a null
// response gives an empty result. The catch-all keeps the rethrown exception from escaping.
std::optional<int> statusOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const clientruntime::HTTPError &httpError) {
        if (const std::shared_ptr<clientruntime::HTTPResponse> &response = httpError.httpResponse()) {
            return clientruntime::rawValue(response->statusCode());
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Returns a pointer to the exception as a T, also when its type is derived from T, or null when it
// is something else. The pointer is borrowed, so the caller must keep the exception_ptr and must
// not delete it.
template <typename T> const T *as(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const T &value) {
        return &value;
    } catch (...) {
    }
    return nullptr;
}

// Leaves the middle field empty in each result made by this provider itself.
RetryErrorInfo info(RetryErrorType type, bool isTimeout) {
    return RetryErrorInfo{type, std::nullopt, isTimeout};
}

} // namespace

std::optional<RetryErrorInfo> TazuRetryErrorInfoProvider::errorInfo(const std::exception_ptr &error) {
    // Rethrowing a null exception_ptr is not allowed, so this case leaves before statusOf runs.
    if (!error) {
        return clientruntime::DefaultRetryErrorInfoProvider::errorInfo(error);
    }
    const std::optional<int> status = statusOf(error);
    // With no status this is false, so a cut connection without a response is transient but not a
    // timeout.
    const bool isTimeout = status && (*status == 408 || *status == 504);

    // The exception object lives as long as |error|, so the pointers below stay valid.
    if (const auto *crt = as<runtimekit::CommonRunTimeError>(error)) {
        if (contains(kTransientCRTCodes, crt->crtError().code) ||
            contains(kCutConnectionCRTCodes, crt->crtError().code)) {
            return info(RetryErrorType::transient, isTimeout);
        }
        // These codes are timeouts by nature, so the flag is true whatever the status says.
        if (contains(kTimeoutCRTCodes, crt->crtError().code)) {
            return info(RetryErrorType::transient, true);
        }
    }
    if (const auto *service = as<clientruntime::ServiceError>(error)) {
        // An error without a type name falls through to the status check, as does one whose name
        // is in neither list.
        if (const std::optional<std::string> typeName = service->typeName()) {
            if (contains(kThrottlingCodes, std::string_view(*typeName))) {
                return info(RetryErrorType::throttling, false);
            }
            if (contains(kTransientCodes, std::string_view(*typeName))) {
                return info(RetryErrorType::transient, isTimeout);
            }
        }
    }
    if (status && contains(kTransientStatuses, *status)) {
        return info(RetryErrorType::transient, isTimeout);
    }
    if (const auto *modeled = as<clientruntime::ModeledError>(error)) {
        // This name is looked for in the modeled error's properties, and only once the status has
        // failed to decide.
        if (modeled->properties().typeName == "IDPCommunicationError") {
            return info(RetryErrorType::transient, isTimeout);
        }
    }
    return clientruntime::DefaultRetryErrorInfoProvider::errorInfo(error);
}

} // namespace sdkruntime
