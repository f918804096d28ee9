/*
 * Translates between the client's request and header types and those of the HTTP runtime library,
 * in both directions. Going out, a request becomes an HTTP/1.1 message, the same kind of message
 * readied for HTTP/2, or a native HTTP/2 message; a header with several values becomes one
 * comma-separated field. Going back, update() puts the headers of a runtime request into a request
 * builder, and for the HTTP/1.1 type its path and query as well. isChunked() decides whether an
 * HTTP/1.1 message gets its body attached.
 */
#include "clientruntime/CRTConversions.h"

#include "clientruntime/AsciiWords.h"
#include "clientruntime/StreamableHttpBody.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/foundation/UrlComponents.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

namespace clientruntime {

namespace {

// Puts a bare comma between values, without a space: "a" and "b" give "a,b". An empty list gives
// an empty string, and a single value comes back unchanged.
std::string joined(const std::vector<std::string> &values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += values[i];
    }
    return text;
}

std::string lowercased(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Calls |add| with each header's name and value as toHttpHeaders() gives them, straight from the list: a header of
// one value is not copied.
template <typename Add> void forEachHttpHeader(const HTTPRequest &request, Add add) {
    request.headers().forEach([&](const Header &header) {
        if (header.value.size() == 1) {
            add(header.name, header.value.front());
        } else {
            // The joined text is a temporary that lives only until |add| returns, so an |add| that
            // takes a view must copy what it wants to keep.
            add(header.name, joined(header.value));
        }
    });
}

bool isHost(std::string_view name) {
    return detail::compareAscii(name, "host") == detail::Verdict::equal;
}

// Method, path with query and headers of the request on a new facade request without a body.
std::unique_ptr<runtimekit::HTTPRequest> withoutBody(const HTTPRequest &request) {
    auto crtRequest = std::make_unique<runtimekit::HTTPRequest>(rawValue(request.method()), pathWithQuery(request));
    forEachHttpHeader(
        request, [&](std::string_view name, std::string_view value) { crtRequest->addHeader(name, value); });
    return crtRequest;
}

} // namespace

// The question mark is added only when queryString() returns a value, so a request without a query
// keeps its bare path.
std::string pathWithQuery(const HTTPRequest &request) {
    std::string path = request.path();
    if (std::optional<std::string> query = queryString(request.queryItems())) {
        path += '?';
        path += *query;
    }
    return path;
}

std::vector<runtimekit::HTTPHeader> toHttpHeaders(const Headers &headers) {
    std::vector<runtimekit::HTTPHeader> httpHeaders;
    for (const Header &header : headers.headers()) {
        httpHeaders.push_back({header.name, joined(header.value)});
    }
    return httpHeaders;
}

void addAll(Headers &headers, const std::vector<runtimekit::HTTPHeader> &httpHeaders) {
    headers.reserve(headers.count() + httpHeaders.size());
    for (const runtimekit::HTTPHeader &header : httpHeaders) {
        headers.add(header.name, header.value);
    }
}

// Moves the strings out of the given list instead of copying them, so the caller must not rely on
// the list's contents afterwards.
void addAll(Headers &headers, std::vector<runtimekit::HTTPHeader> &&httpHeaders) {
    headers.reserve(headers.count() + httpHeaders.size());
    for (runtimekit::HTTPHeader &header : httpHeaders) {
        headers.add(std::move(header.name), std::move(header.value));
    }
}

Headers headersFromHttpHeaders(const std::vector<runtimekit::HTTPHeader> &httpHeaders) {
    Headers headers;
    addAll(headers, httpHeaders);
    return headers;
}

// True only when the body is a stream that is eligible for chunked streaming and the header asks
// for it too. The whole header value must match, ignoring case: "Chunked" counts, "gzip, chunked"
// does not.
bool isChunked(const HTTPRequest &request) {
    std::shared_ptr<Stream> stream = request.body().stream();
    if (!stream || !stream->isEligibleForChunkedStreaming()) {
        return false;
    }
    std::optional<std::string> transferEncoding = request.headers().value("Transfer-Encoding");
    return transferEncoding && lowercased(*transferEncoding) == "chunked";
}

std::unique_ptr<runtimekit::HTTPRequest> toHttpRequest(const HTTPRequest &request) {
    std::unique_ptr<runtimekit::HTTPRequest> crtRequest = withoutBody(request);
    // A chunked request goes out without a body object here, so whoever sends it has to supply the
    // stream's data separately.
    if (!isChunked(request)) {
        crtRequest->setBody(std::make_shared<StreamableHttpBody>(request.body()));
    }
    return crtRequest;
}

// The result is still an HTTP/1.1 object behind the base type, so the cast in update() succeeds
// for it and its path and query are read back.
std::unique_ptr<runtimekit::HTTPRequestBase> toHttp2Request(const HTTPRequest &request) {
    std::unique_ptr<runtimekit::HTTPRequest> crtRequest = withoutBody(request);
    // HTTP/2 frames the body itself and forbids this connection-level header.
    crtRequest->removeHeader("Transfer-Encoding");
    return crtRequest;
}

std::unique_ptr<runtimekit::HTTP2Request> toHttp2Message(const HTTPRequest &request) {
    // The list's lock held across both passes: the host's value is read in place, and the list stays as it was read.
    std::lock_guard guard(*request.headers().lock());
    // Declared outside the lambda because |host| may be a view into it, and that view has to stay
    // valid until the message is created below.
    std::string joinedHost;
    std::optional<std::string_view> host;
    bool pseudoNamed = false;
    request.headers().forEach([&](const Header &header) {
        // Checked ahead of the early return, so names that come after the host header are examined
        // as well.
        pseudoNamed = pseudoNamed || (!header.name.empty() && header.name.front() == ':');
        // The first host header wins; later ones do not replace it.
        if (host || !isHost(header.name)) {
            return;
        }
        if (header.value.size() == 1) {
            host = header.value.front();
        } else {
            joinedHost = joined(header.value);
            host = joinedHost;
        }
    });
    if (pseudoNamed) {
        // The HTTP/1.1 message moves a name like a pseudo-header ahead of the ordinary ones, and the HTTP/2 form
        // follows that order: such a request, which no caller should make, goes the long way.
        std::unique_ptr<runtimekit::HTTP2Request> converted =
            runtimekit::HTTP2Request::convertedFrom(*toHttp2Request(request));
        if (!converted) {
            runtimekit::CommonRunTimeError::throwLastError();
        }
        return converted;
    }
    // |host| is still empty here if the request has no host header. It is handed over at creation,
    // before the headers are added one by one in list order.
    std::unique_ptr<runtimekit::HTTP2Request> message =
        runtimekit::HTTP2Request::convertingHTTP1(rawValue(request.method()), pathWithQuery(request), host);
    forEachHttpHeader(
        request, [&](std::string_view name, std::string_view value) { message->addHTTP1Header(name, value); });
    return message;
}

// Headers come from the runtime request and replace the builder's own, while method and host are
// taken from the original request. For a runtime request that is not of the HTTP/1.1 type, or
// whose path does not parse, the builder's path and query items are left as they were.
HTTPRequestBuilder &
update(HTTPRequestBuilder &builder, const runtimekit::HTTPRequestBase &crtRequest, const HTTPRequest &originalRequest) {
    builder.setHeaders(convertSignedHeadersToHeaders(crtRequest));
    builder.withMethod(originalRequest.method());
    builder.withHost(originalRequest.host());
    if (const auto *http1 = dynamic_cast<const runtimekit::HTTPRequest *>(&crtRequest)) {
        if (std::optional<platform::foundation::UrlComponents> components =
                platform::foundation::UrlComponents::parse(http1->path())) {
            // Path and query are passed on in their encoded form, so escapes are carried over
            // exactly as they stand in the runtime request.
            builder.withPath(components->percentEncodedPath());
            builder.replacingQueryItems(encodedQueryItems(components->percentEncodedQuery().value_or("")));
        }
    }
    return builder;
}

Headers convertSignedHeadersToHeaders(const runtimekit::HTTPRequestBase &crtRequest) {
    return headersFromHttpHeaders(crtRequest.getHeaders());
}

// Splits the header value at each '=' and keeps the last piece that is not empty. For "k=ab" the
// pieces are "k" and "ab", and "ab" is returned; "k=ab=" gives "ab" too. Without any '=' the whole
// value is returned, and a missing or empty header gives nullopt.
std::optional<std::string> signature(const runtimekit::HTTPRequestBase &crtRequest) {
    std::optional<std::string> authorization = crtRequest.getHeaderValue("Authorization");
    if (!authorization) {
        return std::nullopt;
    }
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= authorization->size()) {
        // When no '=' is left, find() returns npos and min() cuts it to the length, so the last
        // piece ends with the text. The next start is then one past the length, which ends the
        // loop.
        std::size_t end = std::min(authorization->find('=', start), authorization->size());
        if (end > start) {
            last = authorization->substr(start, end - start);
        }
        start = end + 1;
    }
    return last;
}

} // namespace clientruntime
