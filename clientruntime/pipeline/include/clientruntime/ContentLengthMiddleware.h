#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The step's work, the same for every operation: "Content-Length" of an in-memory body (0 for none) or of a stream
// of known length, unless the request goes in chunks ("Transfer-Encoding" exactly "chunked"; a stream of
// 1,048,576 bytes or more keeps whatever framing header it has and gets its length only when it has none); a
// stream of unknown length goes chunked where the flags allow it and fails with StreamError::notSupported
// otherwise.
void addContentLength(
    HTTPRequestBuilder &builder,
    const Context &attributes,
    std::optional<bool> requiresLength,
    std::optional<bool> unsignedPayload);

// In every attempt, after signing: the body's framing header.
template <typename Input, typename Output>
class ContentLengthMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    ContentLengthMiddleware(std::optional<bool> requiresLength, std::optional<bool> unsignedPayload)
        : requiresLength(requiresLength), unsignedPayload(unsignedPayload) {}

    platform::async::Task<void>
    modifyBeforeTransmit(std::shared_ptr<MutableRequest<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        const std::shared_ptr<HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        addContentLength(*builder, *context->getAttributes(), requiresLength, unsignedPayload);
        context->updateRequest(builder->build());
        co_return;
    }

    const std::string id = "ContentLength";
    const std::string contentLengthHeaderName = "Content-Length";
    const std::optional<bool> requiresLength;
    const std::optional<bool> unsignedPayload;
};

} // namespace clientruntime
