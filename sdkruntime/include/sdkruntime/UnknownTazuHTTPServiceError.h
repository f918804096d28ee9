#pragma once

#include "sdkruntime/TazuServiceError.h"

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPError.h"
#include "clientruntime/HTTPResponse.h"

#include "platform/core/Error.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The error of a code that the client does not model.
class UnknownTazuHTTPServiceError final : public platform::core::Error,
                                          public TazuServiceError,
                                          public clientruntime::HTTPError {
public:
    // An absent request id is read from the response's "x-kexo-request-id".
    UnknownTazuHTTPServiceError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::optional<std::string> message,
        std::optional<std::string> requestID,
        std::optional<std::string> requestID2,
        std::optional<std::string> typeName);

    // What an error dispatcher throws for a code that matches no modelled error: the candidate whose code equals
    // the base error's exactly (InvalidAccessKeyId), else an UnknownTazuHTTPServiceError of that code.
    [[nodiscard]] static std::exception_ptr makeError(const clientruntime::BaseError &baseError);

    [[nodiscard]] std::optional<std::string> typeName() const override { return typeName_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    [[nodiscard]] const std::optional<std::string> &requestID2() const { return requestID2_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    void setHttpResponse(std::shared_ptr<clientruntime::HTTPResponse> response) { httpResponse_ = std::move(response); }

    // "<code>: <message>", either part left out when absent; "Unknown service error" when both are.
    [[nodiscard]] std::string description() const override;

private:
    std::optional<std::string> typeName_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
    std::optional<std::string> requestID2_;
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
};

} // namespace sdkruntime
