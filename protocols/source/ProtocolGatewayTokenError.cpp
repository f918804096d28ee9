#include "protocols/ProtocolGatewayTokenError.h"

namespace protocols {

std::string ProtocolGatewayTokenError::description() const {
    switch (case_) {
        case Case::validationFailed:
            return "Validation failed: " + message_;
        case Case::parseResponseFailed:
            return "Parse Response failed: " + message_;
        case Case::jsonError:
            return "JSON Error: " + message_;
        case Case::httpError:
            return "Http Error: statusCode: " + std::to_string(statusCode_) + ", message: " + message_;
    }
    return message_;
}

} // namespace protocols
