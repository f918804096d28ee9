#pragma once

#include "clientruntime/ErrorFault.h"

#include <string>

namespace clientruntime {

// A service error of a generated client's model. Its properties belong to its type: every value of one type gives
// the same ones, and the type's ServiceError::typeName() is properties().typeName.
class ModeledError {
public:
    struct Properties {
        std::string typeName;
        ErrorFault fault = ErrorFault::client;
        bool isRetryable = false;
        bool isThrottling = false;
    };

    virtual ~ModeledError() = default;

    [[nodiscard]] virtual const Properties &properties() const = 0;
};

} // namespace clientruntime
