#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace services {

// What a service throws when a precondition fails or an answer is missing.
class ServiceError : public platform::foundation::Error {
public:
    enum class Case { validation, gateway, nilObject, notImplemented };

    [[nodiscard]] static ServiceError
    validation(std::string serviceName, std::string methodName, std::string errorMessage) {
        return ServiceError(Case::validation, std::move(serviceName), std::move(methodName), std::move(errorMessage));
    }
    [[nodiscard]] static ServiceError
    gateway(std::string serviceName, std::string methodName, std::string errorMessage) {
        return ServiceError(Case::gateway, std::move(serviceName), std::move(methodName), std::move(errorMessage));
    }
    [[nodiscard]] static ServiceError
    nilObject(std::string serviceName, std::string methodName, std::string objectType) {
        return ServiceError(Case::nilObject, std::move(serviceName), std::move(methodName), std::move(objectType));
    }
    [[nodiscard]] static ServiceError notImplemented(std::string serviceName, std::string methodName) {
        return ServiceError(Case::notImplemented, std::move(serviceName), std::move(methodName), {});
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &serviceName() const { return serviceName_; }
    [[nodiscard]] const std::string &methodName() const { return methodName_; }
    // The error message (validation, gateway) or the missing object's type (nilObject).
    [[nodiscard]] const std::string &detail() const { return detail_; }

    [[nodiscard]] std::optional<std::string> errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

private:
    ServiceError(Case c, std::string serviceName, std::string methodName, std::string detail)
        : case_(c), serviceName_(std::move(serviceName)), methodName_(std::move(methodName)),
          detail_(std::move(detail)) {}
    Case case_;
    std::string serviceName_;
    std::string methodName_;
    std::string detail_;
};

} // namespace services
