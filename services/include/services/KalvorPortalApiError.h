#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace services {

// A failed portal call. An HTTP status of -1 means the call got no status.
class KalvorPortalApiError : public platform::foundation::Error {
public:
    [[nodiscard]] static KalvorPortalApiError
    getFailed(std::string methodName, std::string route, std::string errorMessage, int httpStatusCode) {
        return KalvorPortalApiError(std::move(methodName), std::move(route), std::move(errorMessage), httpStatusCode);
    }

    // Always present for the one case; the status keeps -1 as it is.
    [[nodiscard]] std::optional<std::string> method() const { return methodName_; }
    [[nodiscard]] std::optional<std::string> errorMessage() const { return errorMessage_; }
    [[nodiscard]] std::optional<int> httpStatusCode() const { return httpStatusCode_; }
    [[nodiscard]] const std::string &route() const { return route_; }

    [[nodiscard]] std::optional<std::string> errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

private:
    KalvorPortalApiError(std::string methodName, std::string route, std::string errorMessage, int httpStatusCode)
        : methodName_(std::move(methodName)), route_(std::move(route)), errorMessage_(std::move(errorMessage)),
          httpStatusCode_(httpStatusCode) {}
    std::string methodName_;
    std::string route_;
    std::string errorMessage_;
    int httpStatusCode_;
};

} // namespace services
