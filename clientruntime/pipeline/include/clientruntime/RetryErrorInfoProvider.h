#pragma once

#include "clientruntime/RetryErrorInfo.h"

#include <concepts>
#include <exception>
#include <optional>

namespace clientruntime {

// A classifier of failed attempts: T::errorInfo(error) gives the classification of any failure, or none when the
// attempt is not to be retried.
template <typename T>
concept RetryErrorInfoProvider = requires(const std::exception_ptr &error) {
    { T::errorInfo(error) } -> std::same_as<std::optional<RetryErrorInfo>>;
};

} // namespace clientruntime
