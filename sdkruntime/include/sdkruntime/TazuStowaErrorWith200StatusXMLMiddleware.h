#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/HTTPStatusCode.h"
#include "clientruntime/Interceptor.h"

#include <memory>
#include <string>

namespace sdkruntime {

// The response deserialisation should see for a 200 response of the object store: one whose body is an XML
// document with the root "Error" becomes a 500 response; the body, read once, is restored in its own shape (a
// stream as a closed in-memory stream). Other 200 responses are replaced by an equal copy; others are not read.
// Body-read and XML failures pass through.
[[nodiscard]] platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>> errorWith200StatusResponse(
    std::shared_ptr<clientruntime::HTTPResponse> response, clientruntime::HTTPStatusCode errorStatusCode);

template <typename InputType, typename OutputType>
class TazuStowaErrorWith200StatusXMLMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "TazuStowaErrorWith200StatusXMLMiddleware";
    const clientruntime::HTTPStatusCode errorStatusCode = clientruntime::HTTPStatusCode::internalServerError;

    platform::async::Task<void> modifyBeforeDeserialization(
        std::shared_ptr<
            clientruntime::
                MutableResponse<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>>
            context) override {
        std::shared_ptr<clientruntime::HTTPResponse> response = context->getResponse();
        platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>> checking =
            errorWith200StatusResponse(std::move(response), errorStatusCode);
        std::shared_ptr<clientruntime::HTTPResponse> updated = co_await std::move(checking);
        context->updateResponse(std::move(updated));
    }
};

} // namespace sdkruntime
