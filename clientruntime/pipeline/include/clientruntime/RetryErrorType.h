#pragma once

namespace clientruntime {

// What kind of failure an attempt ended with, as far as retrying goes.
enum class RetryErrorType { transient, throttling, serverError, clientError };

} // namespace clientruntime
