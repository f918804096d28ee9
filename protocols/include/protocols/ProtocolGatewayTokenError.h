#pragma once

#include "platform/foundation/Error.h"

#include <string>
#include <utility>

namespace protocols {

// What the gateway token refresher throws. Two errors are equal when they are the same case with equal payloads.
class ProtocolGatewayTokenError : public platform::foundation::Error {
public:
    enum class Case { validationFailed, parseResponseFailed, jsonError, httpError };

    [[nodiscard]] static ProtocolGatewayTokenError validationFailed(std::string message) {
        return ProtocolGatewayTokenError(Case::validationFailed, 0, std::move(message));
    }
    [[nodiscard]] static ProtocolGatewayTokenError parseResponseFailed(std::string message) {
        return ProtocolGatewayTokenError(Case::parseResponseFailed, 0, std::move(message));
    }
    [[nodiscard]] static ProtocolGatewayTokenError jsonError(std::string message) {
        return ProtocolGatewayTokenError(Case::jsonError, 0, std::move(message));
    }
    [[nodiscard]] static ProtocolGatewayTokenError httpError(int statusCode, std::string message) {
        return ProtocolGatewayTokenError(Case::httpError, statusCode, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // httpError only; 0 for the other cases.
    [[nodiscard]] int statusCode() const { return statusCode_; }
    [[nodiscard]] const std::string &message() const { return message_; }

    [[nodiscard]] std::string errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

    friend bool operator==(const ProtocolGatewayTokenError &a, const ProtocolGatewayTokenError &b) {
        return a.case_ == b.case_ && a.statusCode_ == b.statusCode_ && a.message_ == b.message_;
    }

private:
    ProtocolGatewayTokenError(Case c, int statusCode, std::string message)
        : case_(c), statusCode_(statusCode), message_(std::move(message)) {}
    Case case_;
    int statusCode_;
    std::string message_;
};

} // namespace protocols
