#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/json/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the REST-JSON protocol. Code: the header "X-Kexon-Errortype", else the body's "code", else its
// "__type" (cleaned up as TazuJSONError's); none throws BaseErrorDecodeError::missingRequiredData before anything
// else is read. Message: the first of the headers "x-kexon-error-message", ":error-message",
// "x-kexon-ErrorMessage" and the body's "message", "Message", "errorMessage". Request id: "x-kexo-request-id".
class RestJSONError final : public clientruntime::BaseError {
public:
    static inline const std::string X_KEXON_ERROR_TYPE_HEADER_NAME = "X-Kexon-Errortype";
    static inline const std::string X_KEXON_ERROR_MESSAGE_HEADER_NAME = "x-kexon-error-message";
    static inline const std::string X_KEXON_ERRORMESSAGE_HEADER_NAME = "x-kexon-ErrorMessage";
    static inline const std::string X_KEXON_EVENT_ERROR_MESSAGE_HEADER_NAME = ":error-message";

    RestJSONError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::json::Reader> responseReader,
        bool noErrorWrapping);

    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    [[nodiscard]] const std::string &code() const override { return code_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::json::Reader> &responseReader() const { return responseReader_; }

private:
    std::string code_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::shared_ptr<clientruntime::json::Reader> responseReader_;
};

} // namespace sdkruntime
