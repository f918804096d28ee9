#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/xml/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the Hostra query protocol: the error body is the root's "Errors" then "Error", whatever
// |noErrorWrapping| says; code and message its "Code" and "Message" (no code throws
// BaseErrorDecodeError::missingRequiredData before anything else is read), the request id the root's "RequestId",
// else its "RequestID".
class HostraQueryError final : public clientruntime::BaseError {
public:
    HostraQueryError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::xml::Reader> responseReader,
        bool noErrorWrapping);

    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    [[nodiscard]] const std::string &code() const override { return code_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::xml::Reader> &responseReader() const { return responseReader_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::xml::Reader> &errorBodyReader() const {
        return errorBodyReader_;
    }

private:
    std::string code_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::shared_ptr<clientruntime::xml::Reader> responseReader_;
    std::shared_ptr<clientruntime::xml::Reader> errorBodyReader_;
};

} // namespace sdkruntime
