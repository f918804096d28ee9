#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <memory>
#include <string>

namespace sdkruntime {

// A new random (version 4) UUID in its canonical text, lower case.
[[nodiscard]] std::string newInvocationId();

// Adds "kexo-sdk-invocation-id" once per operation call, before the retry loop, so every attempt repeats it.
template <typename InputType, typename OutputType>
class KexoSdkInvocationIdMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string invocationId = newInvocationId();
    [[nodiscard]] std::string id() const { return "KexoSdkInvocationId"; }

    platform::async::Task<void> modifyBeforeRetryLoop(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        builder->withHeader("kexo-sdk-invocation-id", invocationId);
        context->updateRequest(builder->build());
        co_return;
    }
};

} // namespace sdkruntime
