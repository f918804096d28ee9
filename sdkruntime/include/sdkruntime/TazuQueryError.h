#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/xml/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the query protocol: the error body is the reader itself when |noErrorWrapping|, else its child
// "Error"; code and message its "Code" and "Message", the request id the root's "RequestId". The code is kept as
// read. Throws BaseErrorDecodeError::missingRequiredData without a code.
class TazuQueryError final : public clientruntime::BaseError {
public:
    TazuQueryError(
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
