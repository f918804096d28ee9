#include "sdkruntime/RpcV2CborError.h"

#include "sdkruntime/ResponseRequestIDs.h"
#include "sdkruntime/TazuJSONError.h"
#include "sdkruntime/TazuQueryCompatibleErrorDetails.h"

#include "clientruntime/BaseErrorDecodeError.h"

namespace sdkruntime {

namespace {

std::optional<std::string> member(const std::shared_ptr<clientruntime::cbor::Reader> &reader, const char *name) {
    return reader ? (*reader)[name]->readStringIfPresent() : std::nullopt;
}

} // namespace

RpcV2CborError::RpcV2CborError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::cbor::Reader> responseReader,
    bool,
    std::optional<std::string> code)
    : httpResponse_(std::move(httpResponse)), responseReader_(std::move(responseReader)) {
    if (!httpResponse_) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    if (!code) {
        code = httpResponse_->headers().value("X-Kexon-Errortype");
    }
    if (!code) {
        code = member(responseReader_, "__type");
    }
    if (!code) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    code_ = sanitizeErrorType(*code);
    message_ = member(responseReader_, "message");
    if (!message_) {
        message_ = member(responseReader_, "Message");
    }
    requestID_ = sdkruntime::requestID(*httpResponse_);
}

RpcV2CborError RpcV2CborError::makeQueryCompatibleError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::cbor::Reader> responseReader,
    bool noErrorWrapping,
    const std::optional<std::string> &errorDetails) {
    const std::shared_ptr<const TazuQueryCompatibleErrorDetails> details =
        TazuQueryCompatibleErrorDetails::parse(errorDetails);
    return RpcV2CborError(std::move(httpResponse), std::move(responseReader), noErrorWrapping, details->code());
}

} // namespace sdkruntime
