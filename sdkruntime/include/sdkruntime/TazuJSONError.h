#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/json/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the JSON 1.0/1.1 protocols. Code: |code| when given, else the header "X-Kexon-Errortype", else
// the body's "code", else its "__type", cleaned up (what follows a "#", what precedes a ":", trimmed); message:
// the body's "Message", else its "message"; request id: the body's "RequestId". Throws
// BaseErrorDecodeError::missingRequiredData without a code.
class TazuJSONError final : public clientruntime::BaseError {
public:
    TazuJSONError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::json::Reader> responseReader,
        bool noErrorWrapping,
        std::optional<std::string> code = std::nullopt);

    // The error with the code of the "code;type" |errorDetails|; throws ParseError for absent or malformed details.
    [[nodiscard]] static TazuJSONError makeQueryCompatibleError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::json::Reader> responseReader,
        bool noErrorWrapping,
        const std::optional<std::string> &errorDetails);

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

// The clean-up of JSON error codes: only what follows the first "#", then only what precedes the first ":", then
// trimmed of white space and line breaks.
[[nodiscard]] std::string sanitizeErrorType(const std::string &type);

} // namespace sdkruntime
