/*
 * Builds the message texts of three service error types from the fields stored in each error.
 * Where an error has a case, a switch picks the wording, and the line after the switch answers for
 * a value outside the listed cases. The parser error also has a masked text, made by running the
 * same wording over masked URLs.
 */
#include "platform/foundation/UrlExtensions.h"
#include "services/KalvorPortalApiError.h"
#include "services/QuorvelEndpointParserError.h"
#include "services/ServiceError.h"

namespace services {

std::string ServiceError::description() const {
    switch (case_) {
        case Case::validation:
            return serviceName_ + " " + methodName_ + " had error: " + detail_;
        case Case::gateway:
            return serviceName_ + " had error making API call " + methodName_ + ": " + detail_;
        case Case::nilObject:
            return serviceName_ + " " + methodName_ + " has " + detail_ + " nil";
        case Case::notImplemented:
            return serviceName_ + " " + methodName_ + " not implemented";
    }
    return serviceName_;
}

std::string KalvorPortalApiError::description() const {
    std::string text = "KalvorPortalApi " + methodName_ + " for: " + route_ + " failed. Error: " + errorMessage_;
    // -1 stands for no HTTP status, so the text then ends with the error message; with 503 it ends
    // in ", and httpStatusCode: 503.".
    if (httpStatusCode_ != -1) {
        text += ", and httpStatusCode: " + std::to_string(httpStatusCode_) + ".";
    }
    return text;
}

std::string QuorvelEndpointParserError::description() const {
    std::string subject = "EndpointParser (endPoint: " + endPoint_ +
                          ", transportType: " + std::string(rawValue(transportType_)) +
                          ", quicEndPoint: " + quicEndpoint_ + ")";
    switch (case_) {
        case Case::invalidInput:
            return subject + " failed because value of " + detail_ + " is invalid";
        case Case::notFound:
            return subject + " failed because could not extract value of " + detail_;
        case Case::invalidEndpoint:
            return "Endpoint is invalid, Error: " + detail_ + " ";
    }
    return subject;
}

std::string QuorvelEndpointParserError::maskedDescription() const {
    // A temporary error with both URLs masked goes through description(), so the two texts keep
    // the same form when the wording changes.
    return QuorvelEndpointParserError(
               case_,
               platform::foundation::maskedUrl(endPoint_),
               transportType_,
               platform::foundation::maskedUrl(quicEndpoint_),
               detail_)
        .description();
}

} // namespace services
