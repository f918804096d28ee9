/*
 * Puts one fixed header on an operation's HTTP request. The value is handed in at construction and
 * cannot change afterwards; modifyBeforeRetryLoop rebuilds the context's request with it.
 */
#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <memory>
#include <string>

namespace sdkruntime {

// Adds the JSON protocol's "X-Kexo-Target" (the service's target prefix, ".", the operation) before the retry loop.
template <typename InputType, typename OutputType>
class XKexoTargetMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "XKexoTargetHeader";
    // The complete header value, already joined by whoever constructs the object; it is sent as
    // given.
    const std::string xKexoTarget;

    explicit XKexoTargetMiddleware(std::string xKexoTarget) : xKexoTarget(std::move(xKexoTarget)) {}

    platform::async::Task<void> modifyBeforeRetryLoop(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        // The header goes onto a builder, so the built request has to be put back with
        // updateRequest or it would be dropped.
        std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        builder->withHeader("X-Kexo-Target", xKexoTarget);
        context->updateRequest(builder->build());
        co_return;
    }
};

} // namespace sdkruntime
