#pragma once

#include "clientruntime/HTTPResponse.h"

#include <memory>

namespace clientruntime {

// An error that carries the HTTP response it came with.
class HTTPError {
public:
    virtual ~HTTPError() = default;

    [[nodiscard]] virtual const std::shared_ptr<HTTPResponse> &httpResponse() const = 0;
};

} // namespace clientruntime
