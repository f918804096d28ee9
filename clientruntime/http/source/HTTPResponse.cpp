#include "clientruntime/HTTPResponse.h"

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

} // namespace

HTTPResponse::HTTPResponse() : HTTPResponse(Headers(), HTTPStatusCode::processing, ByteStream::noStream()) {}

HTTPResponse::HTTPResponse(
    Headers headers, HTTPStatusCode statusCode, ByteStream body, std::optional<std::string> reason)
    : headers_(std::move(headers)), body_(std::move(body)), statusCode_(statusCode), reason_(std::move(reason)) {}

HTTPResponse::HTTPResponse(
    Headers headers, ByteStream body, HTTPStatusCode statusCode, std::optional<std::string> reason)
    : HTTPResponse(std::move(headers), statusCode, std::move(body), std::move(reason)) {}

Headers HTTPResponse::headers() const {
    Guard guard(lock_);
    return headers_;
}

void HTTPResponse::setHeaders(Headers headers) {
    Guard guard(lock_);
    headers_ = std::move(headers);
}

ByteStream HTTPResponse::body() const {
    Guard guard(lock_);
    return body_;
}

void HTTPResponse::setBody(ByteStream body) {
    Guard guard(lock_);
    body_ = std::move(body);
}

HTTPStatusCode HTTPResponse::statusCode() const {
    Guard guard(lock_);
    return statusCode_;
}

void HTTPResponse::setStatusCode(HTTPStatusCode statusCode) {
    Guard guard(lock_);
    statusCode_ = statusCode;
}

std::shared_ptr<HTTPResponse> HTTPResponse::copy(
    std::optional<Headers> headers,
    std::optional<ByteStream> body,
    std::optional<HTTPStatusCode> statusCode,
    std::optional<std::string> reason) const {
    return std::make_shared<HTTPResponse>(
        headers ? std::move(*headers) : this->headers(),
        statusCode ? *statusCode : this->statusCode(),
        body ? std::move(*body) : this->body(),
        reason ? std::move(reason) : reason_);
}

std::string HTTPResponse::debugDescription() const {
    HTTPStatusCode status = HTTPStatusCode::processing;
    Headers list;
    {
        Guard guard(lock_);
        status = statusCode_;
        list = headers_;
    }
    return "\nStatus Code: " + description(status) + " \n " + list.debugDescription();
}

std::string HTTPResponse::debugDescriptionWithBody() const {
    return debugDescription() + "\nResponseBody: " + body().debugDescription();
}

platform::async::Task<Data> HTTPResponse::data() {
    const std::optional<Data> data = co_await body().readData();
    setBody(ByteStream::data(data));
    co_return data.value_or(Data());
}

} // namespace clientruntime
