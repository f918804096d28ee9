#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>
#include <utility>

namespace clientruntime {

// Once, before the retry loop: "Content-Type" set to the step's type unless the request carries one (in any letter
// case), which wins.
template <typename Input, typename Output>
class ContentTypeMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    explicit ContentTypeMiddleware(std::string contentType) : contentType(std::move(contentType)) {}

    platform::async::Task<void>
    modifyBeforeRetryLoop(std::shared_ptr<MutableRequest<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        const std::shared_ptr<HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        if (!builder->headers().exists("Content-Type")) {
            builder->withHeader("Content-Type", contentType);
        }
        context->updateRequest(builder->build());
        co_return;
    }

    const std::string id = "ContentType";
    const std::string contentType;
};

} // namespace clientruntime
