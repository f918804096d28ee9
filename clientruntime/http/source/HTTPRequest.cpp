/*
 * Holds one HTTP request and converts it into other forms: a builder for changes, text for logs,
 * and the platform's own request for sending. The conversion to a builder copies the parts and,
 * where nothing would be lost, hands over the finished destination too. The conversion for sending
 * reads the whole body into memory and then stores those bytes as the request's body, so the
 * request can be converted again. The text forms differ in whether they include the Authorization
 * header and the body.
 */
#include "clientruntime/HTTPRequest.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/LogMasking.h"

#include "HeaderNames.h"

#include <chrono>
#include <exception>

namespace clientruntime {

HTTPRequest::HTTPRequest(HTTPMethodType method, URI uri, Headers headers, ByteStream body)
    : body_(std::move(body)), destination_(std::move(uri)), headers_(std::move(headers)), method_(method) {}

// The endpoint's headers become the request's first headers; withHeader() adds to them later.
HTTPRequest::HTTPRequest(HTTPMethodType method, const Endpoint &endpoint, ByteStream body)
    : HTTPRequest(method, endpoint.uri(), endpoint.headers(), std::move(body)) {}

Endpoint HTTPRequest::endpoint() const {
    return Endpoint(destination_, headers_);
}

void HTTPRequest::withHeader(std::string name, std::string value) {
    headers_.add(std::move(name), std::move(value));
}

void HTTPRequest::withoutHeader(std::string_view name) {
    headers_.remove(name);
}

std::shared_ptr<HTTPRequestBuilder> HTTPRequest::toBuilder() const {
    auto builder = std::make_shared<HTTPRequestBuilder>();
    builder->withBody(body_)
        .withMethod(method_)
        .withHeaders(headers_)
        .withTrailers(trailingHeaders_)
        .withPath(destination_.path())
        .withHost(destination_.host())
        .withPort(destination_.port())
        .withProtocol(destination_.scheme())
        .withQueryItems(destination_.queryItems());
    // Built again unchanged, these parts give this destination (they were encoded and checked when it was made);
    // user, password and fragment do not travel, so a destination with any is built again.
    if (!destination_.username() && !destination_.password() && !destination_.fragment()) {
        // Has to come after the calls above: withPath(), withHost(), withPort(), withProtocol()
        // and withQueryItems() each reset the builder's destination_, so an earlier assignment
        // would be lost.
        builder->destination_ = destination_;
    }
    return builder;
}

std::string HTTPRequest::description(bool withAuthorization) const {
    std::string text(rawValue(method_));
    text += ' ';
    text += rawValue(destination_.scheme());
    text += ':';
    if (destination_.port()) {
        text += std::to_string(*destination_.port());
    }
    text += " \n Path: ";
    text += destination_.path();
    text += " \n Headers: ";
    if (withAuthorization) {
        text += headers_.debugDescription();
    } else {
        const detail::HeaderNameMatcher authorization("Authorization");
        // Filters a copy of the list, so the request keeps its Authorization header and only the
        // text goes without it.
        std::vector<Header> kept = headers_.headers();
        std::erase_if(kept, [&](const Header &header) { return authorization.matches(header.name); });
        Headers others;
        others.setHeaders(std::move(kept));
        text += others.debugDescription();
    }
    text += " \n Query: ";
    bool first = true;
    // Items without a value show their name alone, so a=1, b and c=2 are joined as "a=1&b&c=2".
    // Values pass through loggedQueryValue() first, while names are written as they are.
    for (const URIQueryItem &item : destination_.queryItems()) {
        if (!first) {
            text += '&';
        }
        first = false;
        text += item.name;
        if (item.value) {
            text += '=';
            text += loggedQueryValue(item.name, *item.value);
        }
    }
    return text;
}

std::string HTTPRequest::description() const {
    // Includes the Authorization header, as does debugDescriptionWithBody(), which builds on this
    // text. Use debugDescriptionWithoutAuthorizationHeader() where the header must not appear.
    return description(true);
}

std::string HTTPRequest::debugDescriptionWithBody() const {
    return description() + "\nRequestBody: " + body_.debugDescription();
}

std::string HTTPRequest::debugDescriptionWithoutAuthorizationHeader() const {
    return description(false);
}

// Takes the shared pointer by value, so the coroutine itself keeps the request alive while it
// waits for the body.
platform::async::Task<platform::net::UrlRequest> HTTPRequest::makeURLRequest(std::shared_ptr<HTTPRequest> request) {
    std::optional<platform::foundation::Url> url = request->destination_.url();
    // Tested before the body is read, so a request without a usable URL fails with its body
    // untouched.
    if (!url) {
        throw ClientError::dataNotFound("Failed to construct URLRequest due to missing URL.");
    }
    platform::net::UrlRequest urlRequest(std::move(*url));
    urlRequest.httpMethod = std::string(rawValue(request->method_));
    urlRequest.timeoutInterval = std::chrono::seconds(60);

    std::optional<Data> data;
    bool readFailed = false;
    try {
        data = co_await request->body_.readData();
    } catch (...) {
        // What failed is not passed on: the caller learns that the body could not be made.
        readFailed = true;
    }
    if (readFailed) {
        throw ClientError::serializationFailed("Failed to construct URLRequest due to HTTP body conversion failure.");
    }
    // Reading may have used up a streamed body, so the bytes take its place. This copy has to be
    // made before the next line moves the data away.
    request->body_ = ByteStream::data(data);
    urlRequest.httpBody = std::move(data);

    for (const Header &header : request->headers_.headers()) {
        // A header with two values leads to two addValue() calls under the same name, in their
        // stored order.
        for (const std::string &value : header.value) {
            urlRequest.addValue(value, header.name);
        }
    }
    co_return urlRequest;
}

} // namespace clientruntime
