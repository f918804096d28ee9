/*
 * Collects the parts of a request through chained calls and makes the request from them. A builder
 * that came from an existing request may also carry that request's finished destination, which is
 * used as it stands while no part of the address changes. For that reason every method that
 * changes host, path, port, scheme or query drops it first. Method, headers and body are kept
 * apart from the address and leave it in place.
 */
#include "clientruntime/HTTPRequestBuilder.h"

#include "clientruntime/URIBuilder.h"

namespace clientruntime {

HTTPRequestBuilder::HTTPRequestBuilder() = default;

HTTPRequestBuilder &HTTPRequestBuilder::withHeader(std::string name, std::string value) {
    headers_.add(std::move(name), std::move(value));
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withHeaders(const Headers &headers) {
    headers_.addAll(headers);
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::updateHeader(std::string name, std::string value) {
    headers_.update(std::move(name), std::move(value));
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::updateHeader(std::string name, std::vector<std::string> values) {
    headers_.update(std::move(name), std::move(values));
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withTrailers(const Headers &headers) {
    trailingHeaders_.addAll(headers);
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::updateTrailer(std::string name, std::vector<std::string> values) {
    trailingHeaders_.update(std::move(name), std::move(values));
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withMethod(HTTPMethodType method) {
    methodType_ = method;
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withHost(std::string host) {
    // Without this, build() would go on using the finished destination and ignore the new host. A
    // new method that changes part of the address needs the same line.
    destination_.reset();
    host_ = std::move(host);
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withPath(std::string path) {
    destination_.reset();
    path_ = std::move(path);
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withPort(std::optional<std::uint16_t> port) {
    destination_.reset();
    port_ = port;
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withProtocol(URIScheme protocol) {
    destination_.reset();
    protocolType_ = protocol;
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withBody(ByteStream body) {
    body_ = std::move(body);
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withQueryItem(URIQueryItem item) {
    destination_.reset();
    // Appended without a search for the name, so repeated names are kept, in the order they were
    // added.
    queryItems_.push_back(std::move(item));
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::withQueryItems(const std::vector<URIQueryItem> &items) {
    destination_.reset();
    queryItems_.insert(queryItems_.end(), items.begin(), items.end());
    return *this;
}

HTTPRequestBuilder &HTTPRequestBuilder::replacingQueryItems(std::vector<URIQueryItem> items) {
    destination_.reset();
    // Discards the items collected so far; an empty list leaves the request without a query.
    queryItems_ = std::move(items);
    return *this;
}

std::shared_ptr<HTTPRequest> HTTPRequestBuilder::build() const {
    // The ready destination saves putting the address together again. The builder is not changed,
    // so each call gives a separate request.
    if (destination_) {
        return std::make_shared<HTTPRequest>(methodType_, *destination_, headers_, body_);
    }
    URIBuilder uri;
    uri.withScheme(protocolType_).withPath(path_).withHost(host_).withPort(port_).withQueryItems(queryItems_);
    return std::make_shared<HTTPRequest>(methodType_, uri.build(), headers_, body_);
}

std::optional<std::string> HTTPRequestBuilder::signature() const {
    const std::optional<std::string> authorization = headers_.value("Authorization");
    if (!authorization) {
        return std::nullopt;
    }
    const std::string &text = *authorization;
    // The last piece between "=" signs that is not empty.
    std::size_t end = text.size();
    // Skips padding at the end. "Signature=abc==" has 15 characters; end stops at 13, the last "="
    // before that is at index 9, and the result is the 3 characters from index 10, "abc".
    while (end > 0 && text[end - 1] == '=') {
        --end;
    }
    // The header is empty or consists of "=" signs alone, so there is no piece to return.
    if (end == 0) {
        return std::nullopt;
    }
    const std::size_t sign = text.rfind('=', end - 1);
    // Without any "=" before the end, the whole text up to there is the result.
    const std::size_t begin = sign == std::string::npos ? 0 : sign + 1;
    return text.substr(begin, end - begin);
}

} // namespace clientruntime
