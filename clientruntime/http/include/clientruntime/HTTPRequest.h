#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/HTTPMethodType.h"
#include "clientruntime/Headers.h"
#include "clientruntime/URI.h"
#include "clientruntime/URIQueryItem.h"

#include "platform/async/Task.h"
#include "platform/net/UrlRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace clientruntime {

class HTTPRequestBuilder;

// The request an operation's input is serialised into, that the signer signs and an engine sends. Held by
// std::shared_ptr and shared by the pipeline's stages, its interceptors and the engine. Method and destination
// never change; the header lists are edited in place under their own locks; body and header lists are replaced
// as a whole without a lock, by one stage at a time.
class HTTPRequest {
public:
    using RequestBuilderType = HTTPRequestBuilder;

    // The trailing-header list is new and empty.
    HTTPRequest(HTTPMethodType method, URI uri, Headers headers, ByteStream body);
    // The endpoint's URI and headers; its properties are not kept.
    HTTPRequest(HTTPMethodType method, const Endpoint &endpoint, ByteStream body);
    HTTPRequest(const HTTPRequest &) = delete;
    HTTPRequest &operator=(const HTTPRequest &) = delete;

    [[nodiscard]] ByteStream body() const { return body_; }
    void withBody(ByteStream body) { body_ = std::move(body); }
    [[nodiscard]] const URI &destination() const { return destination_; }
    [[nodiscard]] Headers &headers() { return headers_; }
    [[nodiscard]] const Headers &headers() const { return headers_; }
    void setHeaders(Headers headers) { headers_ = std::move(headers); }
    [[nodiscard]] HTTPMethodType method() const { return method_; }
    [[nodiscard]] Headers &trailingHeaders() { return trailingHeaders_; }
    [[nodiscard]] const Headers &trailingHeaders() const { return trailingHeaders_; }
    void setTrailingHeaders(Headers headers) { trailingHeaders_ = std::move(headers); }

    [[nodiscard]] const std::string &host() const { return destination_.host(); }
    [[nodiscard]] const std::string &path() const { return destination_.path(); }
    [[nodiscard]] const std::vector<URIQueryItem> &queryItems() const { return destination_.queryItems(); }
    // The destination with this request's headers and no properties.
    [[nodiscard]] Endpoint endpoint() const;

    // Headers::add: merged into the entry of that name (any letter case), else a new entry.
    void withHeader(std::string name, std::string value);
    // Headers::remove.
    void withoutHeader(std::string_view name);

    // A new builder holding this request's method, body, headers, trailing headers, scheme, host, path, port and
    // query items (encoded, as the destination holds them): built again it gives the same request.
    [[nodiscard]] std::shared_ptr<HTTPRequestBuilder> toBuilder() const;

    // "POST https:8443 \n Path: /a \n Headers: Content-Type: text/plain \n Query: a=1": secret header values
    // (isSecretHeader) and secret query values (isSecretQueryItem) as "***".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    // description(), "\nRequestBody: " and the body's debug text.
    [[nodiscard]] std::string debugDescriptionWithBody() const;
    // description() without the Authorization header (in any letter case).
    [[nodiscard]] std::string debugDescriptionWithoutAuthorizationHeader() const;

    // The URL request of |request|: its method, its destination's URL, a time-out of 60 s, its whole body, and each
    // value of each header added in order (UrlRequest::addValue, so repeated names accumulate). The request's body
    // becomes the data read. Throws ClientError::dataNotFound "Failed to construct URLRequest due to missing URL."
    // when the destination gives no URL, and ClientError::serializationFailed "Failed to construct URLRequest due to
    // HTTP body conversion failure." when the body cannot be read; the body is then unchanged.
    [[nodiscard]] static platform::async::Task<platform::net::UrlRequest>
    makeURLRequest(std::shared_ptr<HTTPRequest> request);

private:
    [[nodiscard]] std::string description(bool withAuthorization) const;

    ByteStream body_;
    URI destination_;
    Headers headers_;
    HTTPMethodType method_;
    Headers trailingHeaders_;
};

} // namespace clientruntime
