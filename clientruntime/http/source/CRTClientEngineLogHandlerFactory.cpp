/*
 * Makes a log handler that writes to standard output under the given label, with its level
 * converted from the factory's own setting.
 */
#include "clientruntime/CRTClientEngineLogHandlerFactory.h"

#include "platform/logging/StreamLogHandler.h"

namespace clientruntime {

std::shared_ptr<platform::logging::LogHandler> CRTClientEngineLogHandlerFactory::construct(const std::string &label) {
    auto handler = platform::logging::StreamLogHandler::standardOutput(label);
    handler->setLogLevel(platformLevel(logLevel_));
    return handler;
}

} // namespace clientruntime
