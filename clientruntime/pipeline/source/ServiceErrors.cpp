#include "clientruntime/UnknownHTTPServiceError.h"
#include "clientruntime/UnknownServiceError.h"

namespace clientruntime {

namespace {

std::string describe(const std::optional<std::string> &typeName, const std::optional<std::string> &message) {
    if (typeName && message) {
        return *typeName + ": " + *message;
    }
    if (typeName || message) {
        return typeName ? *typeName : *message;
    }
    return "Unknown service error";
}

} // namespace

UnknownHTTPServiceError::UnknownHTTPServiceError(
    std::shared_ptr<HTTPResponse> httpResponse, std::optional<std::string> message, std::optional<std::string> typeName)
    : typeName_(std::move(typeName)), message_(std::move(message)), httpResponse_(std::move(httpResponse)) {}

UnknownHTTPServiceError UnknownHTTPServiceError::makeError(const BaseError &baseError) {
    return UnknownHTTPServiceError(baseError.httpResponse(), baseError.message(), baseError.code());
}

std::string UnknownHTTPServiceError::description() const {
    return describe(typeName_, message_);
}

std::string UnknownServiceError::description() const {
    return describe(typeName_, message_);
}

} // namespace clientruntime
