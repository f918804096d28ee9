/*
 * Writes HTTP requests and responses to a LogAgent at debug level, with ClientLogMode deciding
 * whether and in what detail. Each function switches over the full set of modes and stays silent
 * for those that concern only the other direction, so a caller can invoke both without testing the
 * mode first.
 */
#include "clientruntime/LoggerMiddleware.h"

#include <string_view>

namespace clientruntime {

namespace {

constexpr std::string_view kLoggerFile = "ClientRuntime/LoggerMiddleware";

} // namespace

void logRequest(const LogAgent &logger, const HTTPRequest &request, ClientLogMode mode) {
    constexpr std::string_view kFunction = "logRequest(logger:request:)";
    switch (mode) {
        case ClientLogMode::request:
        case ClientLogMode::requestAndResponse:
            // The text is passed as a callable, which leaves building it to the logger. It
            // captures |request| by reference and so must not be run after this call has returned.
            logger.debug([&] { return "Request: " + request.description(); }, kLoggerFile, kFunction, __LINE__);
            break;
        case ClientLogMode::requestWithBody:
        case ClientLogMode::requestAndResponseWithBody:
            logger.debug(
                [&] { return "Request: " + request.debugDescriptionWithBody(); }, kLoggerFile, kFunction, __LINE__);
            break;
        case ClientLogMode::requestWithoutAuthorizationHeader:
            logger.debug(
                [&] { return "Request: " + request.debugDescriptionWithoutAuthorizationHeader(); },
                kLoggerFile,
                kFunction,
                __LINE__);
            break;
        // The silent modes are listed instead of using a default, so that a compiler warning for
        // unhandled enum values can point here when a mode is added.
        case ClientLogMode::none:
        case ClientLogMode::response:
        case ClientLogMode::responseWithBody:
            break;
    }
}

void logResponse(const LogAgent &logger, const HTTPResponse &response, ClientLogMode mode) {
    constexpr std::string_view kFunction = "logResponse(logger:response:)";
    switch (mode) {
        case ClientLogMode::response:
        case ClientLogMode::requestAndResponse:
            logger.debug([&] { return "Response: " + response.debugDescription(); }, kLoggerFile, kFunction, __LINE__);
            break;
        case ClientLogMode::responseWithBody:
        case ClientLogMode::requestAndResponseWithBody:
            logger.debug(
                [&] { return "Response: " + response.debugDescriptionWithBody(); }, kLoggerFile, kFunction, __LINE__);
            break;
        // requestWithoutAuthorizationHeader belongs here too: it selects a request form and logs
        // no response.
        case ClientLogMode::none:
        case ClientLogMode::request:
        case ClientLogMode::requestWithBody:
        case ClientLogMode::requestWithoutAuthorizationHeader:
            break;
    }
}

} // namespace clientruntime
