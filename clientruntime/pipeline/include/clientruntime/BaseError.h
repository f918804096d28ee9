#pragma once

#include "clientruntime/HTTPResponse.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// What a protocol reads from an error response before the operation's error is chosen: the response, the service's
// error code, message and request id.
class BaseError {
public:
    virtual ~BaseError() = default;

    [[nodiscard]] virtual const std::shared_ptr<HTTPResponse> &httpResponse() const = 0;
    [[nodiscard]] virtual const std::string &code() const = 0;
    [[nodiscard]] virtual std::optional<std::string> message() const = 0;
    [[nodiscard]] virtual std::optional<std::string> requestID() const = 0;
    // An error the protocol makes in place of the modelled ones; by default none.
    [[nodiscard]] virtual std::exception_ptr customError() const { return nullptr; }
};

} // namespace clientruntime
