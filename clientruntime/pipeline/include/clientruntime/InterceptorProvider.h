#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <any>
#include <memory>

namespace clientruntime {

// An interceptor that works on any operation: it sees the input and output as std::any holding copies of the
// operation's own. Storing a value of another type than the operation's fails that hook with
// ClientError::invalidValue.
using ErasedInterceptor = Interceptor<std::any, std::any, HTTPRequest, HTTPResponse>;

// What a client configuration holds to give every execution of every operation an interceptor of its own choice.
// Asked again for each execution; whether it hands out a new object each time is its own affair. Any thread.
class InterceptorProvider {
public:
    virtual ~InterceptorProvider() = default;

    [[nodiscard]] virtual std::shared_ptr<ErasedInterceptor> create() = 0;
};

} // namespace clientruntime
