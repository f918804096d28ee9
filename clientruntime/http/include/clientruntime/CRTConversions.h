#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/Headers.h"

#include "runtimekit/HTTP2Request.h"
#include "runtimekit/HTTPHeader.h"
#include "runtimekit/HTTPRequest.h"
#include "runtimekit/HTTPRequestBase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The HTTP model to and from the facade's requests, which the common-runtime engine sends and the signers sign. Kept
// beside the model rather than in it, so that the model itself does not reach down to the facade.
namespace clientruntime {

// One facade header per entry, in order, its values joined by "," (an entry without values gives "").
[[nodiscard]] std::vector<runtimekit::HTTPHeader> toHttpHeaders(const Headers &headers);
// Headers::add for each, in order: names that match ignoring letter case merge into one entry.
void addAll(Headers &headers, const std::vector<runtimekit::HTTPHeader> &httpHeaders);
// The same, taking the texts of |httpHeaders| rather than copying them.
void addAll(Headers &headers, std::vector<runtimekit::HTTPHeader> &&httpHeaders);
[[nodiscard]] Headers headersFromHttpHeaders(const std::vector<runtimekit::HTTPHeader> &httpHeaders);

// The body goes out in chunks: a stream body eligible for chunked streaming with "Transfer-Encoding" exactly
// "chunked" (any letter case; a list of codings does not count).
[[nodiscard]] bool isChunked(const HTTPRequest &request);

// An HTTP/1.1 facade request: method, path with its query string, the headers, and a StreamableHttpBody over the
// body unless it goes out in chunks (the engine writes those). The facade's failure passes on.
[[nodiscard]] std::unique_ptr<runtimekit::HTTPRequest> toHttpRequest(const HTTPRequest &request);
// The same without "Transfer-Encoding" and without a body: on HTTP/2 the engine writes the body onto the stream.
[[nodiscard]] std::unique_ptr<runtimekit::HTTPRequestBase> toHttp2Request(const HTTPRequest &request);
// The HTTP/2 message a stream makes of toHttp2Request() (runtimekit::HTTP2Request::convertedFrom), made directly,
// without the HTTP/1.1 message between.
[[nodiscard]] std::unique_ptr<runtimekit::HTTP2Request> toHttp2Message(const HTTPRequest &request);
// The request's path with its query, as the runtime's messages of it carry it.
[[nodiscard]] std::string pathWithQuery(const HTTPRequest &request);

// Carries a signed facade request back: its headers replace the builder's, method and host come from
// |originalRequest|, and an HTTP/1.1 facade request's path (when it parses) gives the builder's path and query items.
// Body, port, protocol and trailers stay.
HTTPRequestBuilder &
update(HTTPRequestBuilder &builder, const runtimekit::HTTPRequestBase &crtRequest, const HTTPRequest &originalRequest);
[[nodiscard]] Headers convertSignedHeadersToHeaders(const runtimekit::HTTPRequestBase &crtRequest);

// The last non-empty piece of the first Authorization header split at every "="; none without one.
[[nodiscard]] std::optional<std::string> signature(const runtimekit::HTTPRequestBase &crtRequest);

} // namespace clientruntime
