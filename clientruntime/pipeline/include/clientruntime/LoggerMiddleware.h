#pragma once

#include "clientruntime/ClientLogMode.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"
#include "clientruntime/LogAgent.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace clientruntime {

// The request just before it is sent and the response just after it arrives, as the log mode says, each one debug
// message on the context's logger ("Request: " or "Response: " and the description); nothing without a logger. A
// description is made only when the logger takes debug messages.
void logRequest(const LogAgent &logger, const HTTPRequest &request, ClientLogMode mode);
void logResponse(const LogAgent &logger, const HTTPResponse &response, ClientLogMode mode);

template <typename Input, typename Output>
class LoggerMiddleware final : public Interceptor<Input, Output, HTTPRequest, HTTPResponse> {
public:
    explicit LoggerMiddleware(ClientLogMode clientLogMode) : clientLogMode(clientLogMode) {}

    platform::async::Task<void>
    readBeforeTransmit(std::shared_ptr<AfterSerialization<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        if (const std::shared_ptr<LogAgent> logger = context->getAttributes()->getLogger()) {
            logRequest(*logger, *context->getRequest(), clientLogMode);
        }
        co_return;
    }

    platform::async::Task<void> readAfterTransmit(
        std::shared_ptr<BeforeDeserialization<Input, Output, HTTPRequest, HTTPResponse>> context) override {
        if (const std::shared_ptr<LogAgent> logger = context->getAttributes()->getLogger()) {
            logResponse(*logger, *context->getResponse(), clientLogMode);
        }
        co_return;
    }

    const std::string id = "Logger";
    const ClientLogMode clientLogMode;
};

} // namespace clientruntime
