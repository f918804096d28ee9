/*
 * Holds what a modeled service error takes over from the base error and describes it as type name
 * and message, such as "Name: text", or as the name alone when there is no message.
 */
#include "clients/runners/ModeledServiceError.h"

namespace clients::runners {

ModeledServiceErrorBase::ModeledServiceErrorBase() : httpResponse_(std::make_shared<clientruntime::HTTPResponse>()) {}

void ModeledServiceErrorBase::fill(const clientruntime::BaseError &baseError) {
    httpResponse_ = baseError.httpResponse();
    message_ = baseError.message();
    requestID_ = baseError.requestID();
}

std::string ModeledServiceErrorBase::description() const {
    std::string text = typeName().value_or("");
    if (message_) {
        text += ": " + *message_;
    }
    return text;
}

} // namespace clients::runners
