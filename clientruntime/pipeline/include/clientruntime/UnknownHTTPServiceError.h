#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPError.h"
#include "clientruntime/ServiceError.h"

#include "platform/core/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// A service error with a response whose code the client does not model.
class UnknownHTTPServiceError final : public platform::core::Error, public ServiceError, public HTTPError {
public:
    explicit UnknownHTTPServiceError(
        std::shared_ptr<HTTPResponse> httpResponse,
        std::optional<std::string> message = std::nullopt,
        std::optional<std::string> typeName = std::nullopt);

    // The base error's response and message, its code as the type name.
    [[nodiscard]] static UnknownHTTPServiceError makeError(const BaseError &baseError);

    [[nodiscard]] std::optional<std::string> typeName() const override { return typeName_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] const std::shared_ptr<HTTPResponse> &httpResponse() const override { return httpResponse_; }

    // "<type name>: <message>", either part left out when absent; "Unknown service error" when both are.
    [[nodiscard]] std::string description() const override;

private:
    std::optional<std::string> typeName_;
    std::optional<std::string> message_;
    std::shared_ptr<HTTPResponse> httpResponse_;
};

} // namespace clientruntime
