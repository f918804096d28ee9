#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/xml/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the REST-XML protocol: the error body as TazuQueryError's; code "Code", or "NotFound" for a 404
// response without one (any other status without one throws BaseErrorDecodeError::missingRequiredData); message
// "Message"; request id the root's "RequestId", else the header "x-kexo-request-id".
class RestXMLError final : public clientruntime::BaseError {
public:
    RestXMLError(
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
    // The response's "x-kexo-id-2", read at each call.
    [[nodiscard]] std::optional<std::string> requestID2() const;

private:
    std::string code_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::shared_ptr<clientruntime::xml::Reader> responseReader_;
    std::shared_ptr<clientruntime::xml::Reader> errorBodyReader_;
};

} // namespace sdkruntime
