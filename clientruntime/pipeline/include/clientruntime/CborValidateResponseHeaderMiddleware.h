#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// For every attempt, before its response is read: the "wrenfold-protocol" header (several values joined by ",")
// must be exactly "rpc-v2-cbor". Its failure, a ServiceResponseError, becomes the attempt's result.
// (CborValidateResponseHeader.cpp)
void validateRpcV2CborProtocolHeader(const HTTPResponse &response);

template <typename Input, typename Output>
class CborValidateResponseHeaderMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    CborValidateResponseHeaderMiddleware() = default;

    platform::async::Task<void> readBeforeDeserialization(
        std::shared_ptr<BeforeDeserialization<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        validateRpcV2CborProtocolHeader(*context->getResponse());
        co_return;
    }

    const std::string id = "CborValidateResponseHeaderMiddleware";
};

} // namespace clientruntime
