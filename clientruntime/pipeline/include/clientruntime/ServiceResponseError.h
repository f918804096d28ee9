#pragma once

#include "platform/core/Error.h"

#include <string>
#include <utility>

namespace clientruntime {

// A response that breaks its protocol's promise about its headers.
class ServiceResponseError : public platform::core::Error {
public:
    enum class Case { missingHeader, badHeaderValue };

    [[nodiscard]] static ServiceResponseError missingHeader(std::string message) {
        return ServiceResponseError(Case::missingHeader, std::move(message));
    }
    [[nodiscard]] static ServiceResponseError badHeaderValue(std::string message) {
        return ServiceResponseError(Case::badHeaderValue, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    ServiceResponseError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
