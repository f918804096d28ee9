/*
 * Holds an optional type name and an optional message, both set at construction, for an error
 * known only by what the service called it.
 */
#pragma once

#include "clientruntime/ServiceError.h"

#include "platform/core/Error.h"

#include <optional>
#include <string>

namespace clientruntime {

// A service error the client does not model, without a response.
class UnknownServiceError final : public platform::core::Error, public ServiceError {
public:
    // The type name comes first here but last in UnknownHTTPServiceError; both are optional
    // strings, so swapped arguments still compile.
    explicit UnknownServiceError(
        std::optional<std::string> typeName = std::nullopt, std::optional<std::string> message = std::nullopt)
        : typeName_(std::move(typeName)), message_(std::move(message)) {}

    [[nodiscard]] std::optional<std::string> typeName() const override { return typeName_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    // As UnknownHTTPServiceError's.
    [[nodiscard]] std::string description() const override;

private:
    std::optional<std::string> typeName_;
    std::optional<std::string> message_;
};

} // namespace clientruntime
