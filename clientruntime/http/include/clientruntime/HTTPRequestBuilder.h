#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPMethodType.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/Headers.h"
#include "clientruntime/URIQueryItem.h"
#include "clientruntime/URIScheme.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// The mutable form in which the serialisation steps, the endpoint step and the signers assemble a request. Every
// step changes the builder and returns it, so steps chain. Used by one thread at a time; only its two header lists
// are locked. A new builder holds GET, https, an empty host, the path "/", no port, no query items, noStream and
// empty header lists.
class HTTPRequestBuilder {
public:
    using RequestType = HTTPRequest;

    HTTPRequestBuilder();
    HTTPRequestBuilder(const HTTPRequestBuilder &) = delete;
    HTTPRequestBuilder &operator=(const HTTPRequestBuilder &) = delete;

    // Headers::add: merged into the entry of that name (any letter case), else a new entry.
    HTTPRequestBuilder &withHeader(std::string name, std::string value);
    // Appends every entry of |headers| unchanged, without merging names.
    HTTPRequestBuilder &withHeaders(const Headers &headers);
    // Headers::update: the first entry of that name (any letter case) replaced in place, else appended.
    HTTPRequestBuilder &updateHeader(std::string name, std::string value);
    HTTPRequestBuilder &updateHeader(std::string name, std::vector<std::string> values);
    HTTPRequestBuilder &withTrailers(const Headers &headers);
    HTTPRequestBuilder &updateTrailer(std::string name, std::vector<std::string> values);
    HTTPRequestBuilder &withMethod(HTTPMethodType method);
    HTTPRequestBuilder &withHost(std::string host);
    HTTPRequestBuilder &withPath(std::string path);
    // No port clears it.
    HTTPRequestBuilder &withPort(std::optional<std::uint16_t> port);
    HTTPRequestBuilder &withProtocol(URIScheme protocol);
    HTTPRequestBuilder &withBody(ByteStream body);
    HTTPRequestBuilder &withQueryItem(URIQueryItem item);
    // Appended after the present items.
    HTTPRequestBuilder &withQueryItems(const std::vector<URIQueryItem> &items);
    HTTPRequestBuilder &replacingQueryItems(std::vector<URIQueryItem> items);

    [[nodiscard]] Headers &headers() { return headers_; }
    [[nodiscard]] const Headers &headers() const { return headers_; }
    void setHeaders(Headers headers) { headers_ = std::move(headers); }
    [[nodiscard]] HTTPMethodType methodType() const { return methodType_; }
    [[nodiscard]] const std::string &host() const { return host_; }
    [[nodiscard]] const std::string &path() const { return path_; }
    [[nodiscard]] const ByteStream &body() const { return body_; }
    [[nodiscard]] const std::vector<URIQueryItem> &queryItems() const { return queryItems_; }
    [[nodiscard]] const std::vector<URIQueryItem> &currentQueryItems() const { return queryItems_; }
    [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
    [[nodiscard]] URIScheme protocolType() const { return protocolType_; }
    [[nodiscard]] Headers &trailingHeaders() { return trailingHeaders_; }
    [[nodiscard]] const Headers &trailingHeaders() const { return trailingHeaders_; }

    // A new request: the URI built by URIBuilder from scheme, path, host, port and query items (each encoded unless
    // it already is), a copy of the header list (sharing its lock) and the body; its trailing-header list is new and
    // empty. The builder stays usable.
    [[nodiscard]] std::shared_ptr<HTTPRequest> build() const;

    // The last non-empty piece of the Authorization header's value (Headers::value) split at every "=": the
    // signature of a signed request. None without the header or without such a piece.
    [[nodiscard]] std::optional<std::string> signature() const;

private:
    Headers headers_;
    HTTPMethodType methodType_ = HTTPMethodType::get;
    std::string host_;
    std::string path_ = "/";
    ByteStream body_ = ByteStream::noStream();
    std::vector<URIQueryItem> queryItems_;
    std::optional<std::uint16_t> port_;
    URIScheme protocolType_ = URIScheme::https;
    Headers trailingHeaders_;
    // The destination of the request toBuilder() was made from, while scheme, host, path, port and query items
    // stay as it set them: build() takes it as it is rather than encoding and checking them again.
    std::optional<URI> destination_;

    friend class HTTPRequest;
};

} // namespace clientruntime
