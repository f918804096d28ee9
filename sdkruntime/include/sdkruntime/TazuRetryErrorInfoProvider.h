#pragma once

#include "clientruntime/RetryErrorInfo.h"
#include "clientruntime/RetryErrorInfoProvider.h"

#include <exception>
#include <optional>

namespace sdkruntime {

// The classifier every generated operation hands its orchestrator, first rule deciding: the common runtime's
// closed-connection errors (2058, 2070, 2087) are transient; a service error's type name among the throttling codes
// is throttling, never a time-out; among the transient codes transient; an HTTP status 500, 502, 503, 504 or 408
// transient; the modelled "IDPCommunicationError" transient; anything else as DefaultRetryErrorInfoProvider says.
// Where this classifier answers, a time-out is an HTTP error of status 408 or 504. Codes compare exactly. Pure.
struct TazuRetryErrorInfoProvider {
    [[nodiscard]] static std::optional<clientruntime::RetryErrorInfo> errorInfo(const std::exception_ptr &error);
};

static_assert(clientruntime::RetryErrorInfoProvider<TazuRetryErrorInfoProvider>);

} // namespace sdkruntime
