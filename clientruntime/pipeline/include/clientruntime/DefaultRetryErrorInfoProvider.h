#pragma once

#include "clientruntime/RetryErrorInfo.h"
#include "clientruntime/RetryErrorInfoProvider.h"

#include <exception>
#include <optional>

namespace clientruntime {

// The client runtime's classification of failed attempts, first rule deciding: a modelled error by its type's
// properties (not retryable: none; throttling; else server or client error by its fault); an HTTP error with
// status 500, 502, 503 or 504 as a server error; a URL load that timed out (transient, a time-out) or lost its
// connection (transient); nothing else. Pure; any thread.
struct DefaultRetryErrorInfoProvider {
    [[nodiscard]] static std::optional<RetryErrorInfo> errorInfo(const std::exception_ptr &error);
};

static_assert(RetryErrorInfoProvider<DefaultRetryErrorInfoProvider>);

} // namespace clientruntime
