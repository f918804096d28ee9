#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/cbor/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The base error of the RPC v2 CBOR protocol, here until the operation pipeline has its own. Code: |code| when
// given, else the header "X-Kexon-Errortype", else the body's "__type", cleaned up as the JSON errors' codes;
// message: the body's "message", else its "Message"; request id: the header "x-kexo-request-id". Throws
// BaseErrorDecodeError::missingRequiredData without a code.
class RpcV2CborError final : public clientruntime::BaseError {
public:
    RpcV2CborError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::cbor::Reader> responseReader,
        bool noErrorWrapping,
        std::optional<std::string> code = std::nullopt);

    // The error with the code of the "code;type" |errorDetails|; throws ParseError for absent or malformed details.
    [[nodiscard]] static RpcV2CborError makeQueryCompatibleError(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::shared_ptr<clientruntime::cbor::Reader> responseReader,
        bool noErrorWrapping,
        const std::optional<std::string> &errorDetails);

    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    [[nodiscard]] const std::string &code() const override { return code_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::cbor::Reader> &responseReader() const { return responseReader_; }

private:
    std::string code_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::shared_ptr<clientruntime::cbor::Reader> responseReader_;
};

} // namespace sdkruntime
