#pragma once

#include "clientruntime/ServiceError.h"

#include <optional>
#include <string>

namespace sdkruntime {

// A service error of the SDK: every modelled error of the generated clients, InvalidAccessKeyId and
// UnknownTazuHTTPServiceError. Its code is its type name unless the type says otherwise.
class TazuServiceError : public clientruntime::ServiceError {
public:
    [[nodiscard]] virtual std::optional<std::string> errorCode() const { return typeName(); }
    [[nodiscard]] virtual std::optional<std::string> requestID() const = 0;
};

} // namespace sdkruntime
