#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/cbor/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// What an RPC v2 CBOR error response says: the code from the body map's "__type" (its name between a namespace's
// "#" and a ":" suffix, trimmed), the message from its "Message". Never fails: "UnknownError" and no message when
// the body says nothing usable.
class RpcV2CborError final : public BaseError {
public:
    // A given |code| (the query-compatible error code the SDK runtime read from the response) takes the place of
    // the body's. |noErrorWrapping| does not change the reading.
    RpcV2CborError(
        std::shared_ptr<HTTPResponse> httpResponse,
        std::shared_ptr<cbor::Reader> responseReader,
        bool noErrorWrapping,
        std::optional<std::string> code = std::nullopt);

    [[nodiscard]] const std::shared_ptr<HTTPResponse> &httpResponse() const override { return httpResponse_; }
    [[nodiscard]] const std::string &code() const override { return code_; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return std::nullopt; }
    [[nodiscard]] const std::shared_ptr<cbor::Reader> &errorBodyReader() const { return responseReader_; }
    [[nodiscard]] const std::shared_ptr<cbor::Reader> &responseReader() const { return responseReader_; }

private:
    std::string code_ = "UnknownError";
    std::optional<std::string> message_;
    std::shared_ptr<HTTPResponse> httpResponse_;
    std::shared_ptr<cbor::Reader> responseReader_;
};

} // namespace clientruntime
