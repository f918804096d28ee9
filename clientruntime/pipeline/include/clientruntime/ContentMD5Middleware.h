#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace clientruntime {

// The step's work, the same for every operation.
[[nodiscard]] platform::async::Task<void>
addContentMD5(std::shared_ptr<HTTPRequestBuilder> builder, std::shared_ptr<Context> attributes);

// In every attempt, before signing: "Content-MD5" set to the base64 MD5 digest of the body, unless a header
// "x-kexo-checksum-..." asks for another checksum or the request carries the digest already (names in any letter
// case). Needs the context's logger (ClientError::unknownError "No logger found!" without one). An in-memory body
// is hashed at once (data without a buffer gets no digest); a stream is hashed 64 KiB a read from its position
// and moved back there, so that it is sent whole. A stream that cannot seek back is not read at all: like a read
// that fails, that is written to the log at error level and the request goes on without the digest.
template <typename Input, typename Output>
class ContentMD5Middleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    platform::async::Task<void>
    modifyBeforeSigning(std::shared_ptr<MutableRequest<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        const std::shared_ptr<HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        platform::async::Task<void> adding = addContentMD5(builder, context->getAttributes());
        co_await std::move(adding);
        context->updateRequest(builder->build());
    }

    const std::string id = "ContentMD5";
    const std::string contentMD5HeaderName = "Content-MD5";
};

} // namespace clientruntime
