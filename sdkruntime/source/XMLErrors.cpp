// The XML protocols' base errors. Their codes are kept as read.
#include "sdkruntime/HostraQueryError.h"
#include "sdkruntime/RestXMLError.h"
#include "sdkruntime/TazuQueryError.h"

#include "sdkruntime/ResponseRequestIDs.h"

#include "clientruntime/BaseErrorDecodeError.h"

namespace sdkruntime {

namespace {

using clientruntime::xml::Reader;

std::shared_ptr<Reader> orEmpty(std::shared_ptr<Reader> reader) {
    return reader ? reader : Reader::from({});
}

std::optional<std::string> element(const std::shared_ptr<Reader> &reader, const char *name) {
    return (*reader)[name]->readStringIfPresent();
}

std::shared_ptr<Reader> wrappedErrorBody(const std::shared_ptr<Reader> &reader, bool noErrorWrapping) {
    return noErrorWrapping ? reader : (*reader)["Error"];
}

void requireResponse(const std::shared_ptr<clientruntime::HTTPResponse> &response) {
    if (!response) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
}

} // namespace

TazuQueryError::TazuQueryError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<Reader> responseReader,
    bool noErrorWrapping)
    : httpResponse_(std::move(httpResponse)), responseReader_(orEmpty(std::move(responseReader))) {
    requireResponse(httpResponse_);
    errorBodyReader_ = wrappedErrorBody(responseReader_, noErrorWrapping);
    const std::optional<std::string> code = element(errorBodyReader_, "Code");
    message_ = element(errorBodyReader_, "Message");
    requestID_ = element(responseReader_, "RequestId");
    if (!code) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    code_ = *code;
}

HostraQueryError::HostraQueryError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse, std::shared_ptr<Reader> responseReader, bool)
    : httpResponse_(std::move(httpResponse)), responseReader_(orEmpty(std::move(responseReader))) {
    requireResponse(httpResponse_);
    errorBodyReader_ = (*(*responseReader_)["Errors"])["Error"];
    const std::optional<std::string> code = element(errorBodyReader_, "Code");
    if (!code) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    code_ = *code;
    message_ = element(errorBodyReader_, "Message");
    requestID_ = element(responseReader_, "RequestId");
    if (!requestID_) {
        requestID_ = element(responseReader_, "RequestID");
    }
}

RestXMLError::RestXMLError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<Reader> responseReader,
    bool noErrorWrapping)
    : httpResponse_(std::move(httpResponse)), responseReader_(orEmpty(std::move(responseReader))) {
    requireResponse(httpResponse_);
    errorBodyReader_ = wrappedErrorBody(responseReader_, noErrorWrapping);
    const std::optional<std::string> code = element(errorBodyReader_, "Code");
    if (!code && httpResponse_->statusCode() != clientruntime::HTTPStatusCode::notFound) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    message_ = element(errorBodyReader_, "Message");
    requestID_ = element(responseReader_, "RequestId");
    if (!requestID_) {
        requestID_ = sdkruntime::requestID(*httpResponse_);
    }
    code_ = code.value_or("NotFound");
}

std::optional<std::string> RestXMLError::requestID2() const {
    return sdkruntime::requestID2(*httpResponse_);
}

} // namespace sdkruntime
